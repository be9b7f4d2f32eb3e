#pragma once

#include <string>
#include <string_view>

namespace v4 {

// Column shaping of the old formats. Lengths count characters (a double-byte character is
// one); only CutToBytes counts bytes.

bool IsBlank(char16_t c);  // ASCII space or tab

std::u16string TrimLeft(std::u16string_view text);
std::u16string TrimRight(std::u16string_view text);
std::u16string Trim(std::u16string_view text);
bool IsBlankText(std::u16string_view text);  // empty or blanks only

// n blanks in front, the last n characters kept: a longer text loses its leading characters.
std::u16string RightJustify(std::u16string_view text, std::size_t n);
// n blanks behind, the first n characters kept.
std::u16string LeftJustify(std::u16string_view text, std::size_t n);
// The literal fill in front, the last n characters kept (the whole result when shorter).
std::u16string ZeroFill(std::u16string_view text, std::size_t n, std::u16string_view fill);
// The text in n bytes of code page 932: n blanks behind, then cut to n bytes.
std::u16string LeftJustifyBytes(std::u16string_view text, std::size_t n);

// A text of ASCII characters (for building lines from literals and numbers).
std::u16string AsciiText(std::string_view ascii);

}  // namespace v4
