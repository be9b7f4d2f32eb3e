/*
 * Draws a status line that is rewritten in place, and measures UTF-8 text in terminal columns to
 * keep that line from wrapping. Show gives the head its columns first and the folder what remains.
 * The fitting rests on DisplayWidth, which decodes one character at a time and counts it as one
 * column or two. Whether a line is on screen and when it was last drawn decide if a redraw is
 * skipped and if Clear has anything to erase.
 */
#include "app/cli/progress.hpp"

#include <cstdio>

#include "io/messages.hpp"
#include "io/process.hpp"

namespace v4 {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// "m:ss" or "h:mm:ss".
std::string ClockText(double seconds) {
  // The fraction is dropped, not rounded: 59.9 gives "0:59" and 3725.9 gives "1:02:05".
  const long whole = static_cast<long>(seconds);
  char text[32];
  if (whole < 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  }
  return text;
}

std::string WithoutTrailingSlash(const std::string& folder) {
  // The root "/" is kept, as it would otherwise become empty.
  if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
  return folder;
}

// The code point of the UTF-8 sequence at `i` and its length; a byte that starts none counts
// as one character of its own.
char32_t DecodeAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[i]);
  // The top bits of the first byte give the length; a continuation byte gives 0.
  std::size_t n = byte < 0x80           ? 1
                  : (byte >> 5) == 0x6  ? 2
                  : (byte >> 4) == 0xE  ? 3
                  : (byte >> 3) == 0x1E ? 4
                                        : 0;
  // Also catches a sequence cut off by the end of the text. The length is still 1, so callers keep
  // moving forward.
  if (n == 0 || i + n > text.size()) {
    length = 1;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the first byte: for three bytes it is 0x0F, so E5 BF 85
  // becomes U+5FC5.
  char32_t c = n == 1 ? byte : byte & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    // Only the first byte is consumed, so the byte that broke the sequence is decoded afresh.
    if ((next >> 6) != 0x2) {
      length = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (next & 0x3F);
  }
  length = n;
  return c;
}

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}

void ProgressLine::Show(const std::string& head, const std::string& folder, bool now) {
  if (!enabled_) return;
  const auto time = std::chrono::steady_clock::now();
  // The first draw, or one after Clear, is not held back.
  if (!now && shown_ && time - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = time;
  // One column is kept free: a line that fills the last column wraps on some terminals.
  const std::size_t columns = static_cast<std::size_t>(StandardErrorColumns());
  const std::size_t head_width = DisplayWidth(head);
  // With 80 columns and a head of 30, the folder gets 49. The test keeps the unsigned subtraction
  // from wrapping.
  const std::size_t room = columns > head_width + 1 ? columns - head_width - 1 : 0;
  // The closing escape sequence erases what a longer earlier line left to the right.
  out_ << "\r" << FitToColumns(head, columns > 1 ? columns - 1 : 1)
       << FitToColumns(WithoutTrailingSlash(folder), room) << "\x1b[K" << std::flush;
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!enabled_ || !shown_) return;
  out_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

std::string SearchProgressHead(std::size_t folders, std::size_t found, double seconds) {
  return Tr("searching: {1}, {2} · {3} · ",
            {TrPlural("{1} folder", "{1} folders", folders, {std::to_string(folders)}),
             TrPlural("{1} data set", "{1} data sets", found, {std::to_string(found)}),
             ClockText(seconds)});
}

std::string ConversionProgressHead(std::size_t done, std::size_t found, double seconds) {
  return Tr("{1} of {2} done · {3} · converting ",
            {std::to_string(done), std::to_string(found), ClockText(seconds)});
}

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    width += IsWide(DecodeAt(utf8, i, length)) ? 2 : 1;
    i += length;
  }
  return width;
}

std::string FitToColumns(const std::string& utf8, std::size_t columns) {
  if (DisplayWidth(utf8) <= columns) return utf8;
  if (columns == 0) return "";
  // Characters are dropped from the front of the tail until it fits behind "…".
  std::size_t start = 0;
  std::string_view tail(utf8);
  // The 1 is the column of "…": "abcdef" in 4 columns becomes "…def". Cutting before a wide
  // character's successor can leave one column unused.
  while (!tail.empty() && DisplayWidth(tail) + 1 > columns) {
    std::size_t length = 1;
    DecodeAt(utf8, start, length);
    start += length;
    tail = std::string_view(utf8).substr(start);
  }
  return "…" + std::string(tail);
}

}  // namespace v4
