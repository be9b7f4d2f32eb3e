#include "app/window/text_fit.hpp"

#include <cstddef>
#include <optional>

#include "io/path_form.hpp"

namespace v4::window {
namespace {

// The byte at `at` begins a character: it is no continuation byte of UTF-8.
bool BeginsCharacter(const std::string& text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::size_t NextCharacter(const std::string& text, std::size_t at) {
  do {
    ++at;
  } while (!BeginsCharacter(text, at));
  return at;
}

// `head` + `kEllipsis` + the shortest end of `middle` from one of its characters on that makes
// `head`, it and `tail` fit, cut further to the next separator when the end holds one; nothing
// when not even the ellipsis alone fits.
std::optional<std::string> EndFitting(const std::string& head, const std::string& middle,
                                      const std::string& tail, const FitsWidth& fits) {
  for (std::size_t from = 0; from < middle.size();) {
    from = NextCharacter(middle, from);
    std::string end = middle.substr(from);
    if (!fits(head + kEllipsis + end + tail)) continue;
    const std::size_t separator = end.find_first_of(kPathSeparators);
    if (separator != std::string::npos && separator > 0) end.erase(0, separator);
    return head + kEllipsis + end + tail;
  }
  return std::nullopt;
}

}  // namespace

std::string PathFittingAtStart(const std::string& path, const FitsWidth& fits) {
  if (fits(path)) return path;
  return EndFitting("", path, "", fits).value_or(kEllipsis);
}

std::string MessageFitting(const std::string& text, const FitsWidth& fits) {
  if (fits(text)) return text;
  const std::size_t open = text.find('"');
  const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
  if (close != std::string::npos && close > open + 1) {
    const std::string head = text.substr(0, open + 1);
    const std::string tail = text.substr(close);
    if (std::optional<std::string> fitting =
            EndFitting(head, text.substr(open + 1, close - open - 1), tail, fits)) {
      return *fitting;
    }
  }
  // Cut at the end: the longest start that fits with the ellipsis behind it.
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = NextCharacter(text, at);
    if (!fits(text.substr(0, next) + kEllipsis)) break;
    shown = text.substr(0, next);
    at = next;
  }
  return shown + kEllipsis;
}

}  // namespace v4::window
