#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/errors.hpp"
#include "io/messages.hpp"

namespace v4 {

// A number that does not fit the integer it is stored in. Steps add the file it came from.
class NumberRangeError : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

// The number a text begins with, blanks, tabs and line feeds ignored wherever they stand:
// an optional sign, digits, an optional point with digits and an optional exponent ("E" or
// "e"), or a whole number behind "&H" (hexadecimal) or "&O" (octal). 0 when the text does not
// begin with a number. A value too large for a double throws NumberRangeError.
double TextToNumber(std::u16string_view text);

// The text the old program wrote for a number: a blank in front of zero and positive values,
// "-" in front of negative ones; integers in plain digits; single precision with at most 7 and
// double precision with at most 15 significant digits, trailing zeros and a bare point
// dropped, and no "0" before the point of a fraction below 1. A value whose rounded form
// reaches 10^digits, or a non-zero one below 0.0001, is written as mantissa, "E+" or "E-" and
// at least two exponent digits (" 1.234568E+07", " 1E-05").
std::u16string NumberToText(std::int16_t value);
std::u16string NumberToText(std::int32_t value);
std::u16string NumberToText(std::int64_t value);
std::u16string NumberToText(float value);
std::u16string NumberToText(double value);

// The text of NumberToText without the blank it puts in front of zero and positive values: the
// plain digits ("5", "1.5"), and "-" in front of a negative value.
std::u16string BareNumberText(std::int16_t value);
std::u16string BareNumberText(std::int32_t value);
std::u16string BareNumberText(std::int64_t value);
std::u16string BareNumberText(float value);
std::u16string BareNumberText(double value);

// A code or pattern number of the soil-name dictionaries: its bare text with zeros in front,
// four characters ("0007", "1000"); a longer text keeps its last four characters.
std::u16string FourDigitCode(std::int16_t value);

// The line number that begins a line of the converted record files: right-justified in three
// characters, so from 1000 on only its last three digits remain ("  7", "999", "000").
std::u16string LineNumberText(std::int64_t line_number);

// A number stored into a single-precision value; NumberRangeError beyond its range.
float ToSingle(double value);

// Runs `work`. A number too large for its field names no file by itself, so a
// NumberRangeError that `work` throws becomes a ConversionError naming `path`, the file the
// number came from.
template <class Work>
decltype(auto) NamingFile(const std::string& path, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const NumberRangeError& error) {
    throw ConversionError(Tr("{1} in \"{2}\"", {error.what(), path}));
  }
}

// The nearest integer, halves to the even one; NumberRangeError outside the integer's range.
std::int16_t RoundToInteger(double value);
std::int32_t RoundToInteger32(double value);

// The value with exactly two decimals (further digits cut, not rounded), right-justified in
// `width` characters (a longer text loses its leading characters). It works from the plain
// decimal form at 7 significant digits, never from an exponent form, so a tiny value gives
// "0.00".
std::u16string FormatTwoDecimals(int width, float value);

// The first n bytes of the text's code page 932 form. A cut that would split a double-byte
// character drops its first byte and puts one blank in its place, so the cut of a text of at
// least n bytes is exactly n bytes.
std::u16string CutToBytes(std::u16string_view text, std::size_t n);

// Sorts `values` ascending in place and gives each distinct value once, ascending. Values are
// compared as single-precision numbers; only exactly equal ones count as repeats.
std::vector<float> SortDistinct(std::vector<float>& values);

}  // namespace v4
