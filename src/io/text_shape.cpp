/*
 * Fits text to fixed-width columns by trimming, padding and cutting. The functions share no state
 * and return new strings, so a result never points into its argument. Widths count UTF-16 units,
 * except in LeftJustifyBytes, which leaves the byte count to CutToBytes.
 */
#include "io/text_shape.hpp"

#include "io/numeric_text.hpp"

namespace v4 {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string TrimLeft(std::u16string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return std::u16string(text.substr(start));
}

std::u16string TrimRight(std::u16string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::u16string(text.substr(0, end));
}

std::u16string Trim(std::u16string_view text) { return TrimLeft(TrimRight(text)); }

bool IsBlankText(std::u16string_view text) {
  for (char16_t c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

std::u16string RightJustify(std::u16string_view text, std::size_t n) {
  if (text.size() >= n) return std::u16string(text.substr(text.size() - n));
  std::u16string justified(n - text.size(), u' ');
  justified.append(text);
  return justified;
}

std::u16string LeftJustify(std::u16string_view text, std::size_t n) {
  if (text.size() >= n) return std::u16string(text.substr(0, n));
  std::u16string justified;
  justified.reserve(n);
  justified.append(text).append(n - text.size(), u' ');
  return justified;
}

// The fill is not repeated to reach n: "000" and "12" with n 3 join to "00012" and give "012",
// while "0" and "5" give just "05".
std::u16string ZeroFill(std::u16string_view text, std::size_t n, std::u16string_view fill) {
  std::u16string joined = std::u16string(fill) + std::u16string(text);
  if (joined.size() <= n) return joined;
  return joined.substr(joined.size() - n);
}

// With n blanks added, even an empty text has n bytes for CutToBytes to cut from.
std::u16string LeftJustifyBytes(std::u16string_view text, std::size_t n) {
  return CutToBytes(std::u16string(text) + std::u16string(n, u' '), n);
}

// Widens each char by itself without decoding, so it holds only for ASCII.
std::u16string AsciiText(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace v4
