#include "io/numeric_text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#ifndef _WIN32
#include <locale.h>
#endif

#include "io/encoding.hpp"
#include "io/messages.hpp"
#include "io/text_shape.hpp"

namespace v4 {
namespace {

// Widens byte by byte, so the input has to be plain ASCII; multi-byte UTF-8 would not be decoded.
std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// A value taken to `digits` significant digits: its sign, its digits (exactly `digits` of
// them, zero when the value is zero) and the power of ten of the first digit. The exact binary
// value is rounded, ties to even, as printf's "%.*e" rounds it; std::to_chars is defined to
// give that very form, at a fraction of printf's cost.
struct Decimal {
  bool negative = false;
  bool zero = true;
  // Left empty by ToDecimal when `zero` is set, so test `zero` before reading the digits.
  std::string digits;
  int exponent = 0;
};

// Infinities and NaN come back as zero too. The precision is digits - 1 because one digit stands
// before the point: -1234.5 at 7 digits prints as "-1.234500e+03" and gives negative, "1234500"
// and exponent 3.
Decimal ToDecimal(double value, int digits) {
  Decimal d;
  if (value == 0 || !std::isfinite(value)) return d;
  char buffer[64];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                  std::chars_format::scientific, digits - 1)
                        .ptr;
  const char* p = buffer;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; *p != 'e'; ++p) {
    if (*p != '.') d.digits.push_back(*p);
  }
  ++p;
  // The scientific form has a sign after the "e" even for a positive exponent, so one character is
  // consumed either way.
  const bool negative_exponent = *p++ == '-';
  for (; p < end; ++p) d.exponent = d.exponent * 10 + (*p - '0');
  if (negative_exponent) d.exponent = -d.exponent;
  d.zero = false;
  return d;
}

// The digits without exponent: integer part, then a point and the fraction when there is one,
// trailing zeros of the fraction dropped; no "0" before the point.
std::string PlainDigits(const Decimal& d) {
  // This also strips zeros that belong to the integer part; the padding below restores them. 1200
  // at 7 digits is "1200000", becomes "12", and with four integer digits is filled up to "1200".
  std::string digits = d.digits;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  std::string result;
  // Exponent 3 means four integer digits. For 0.0012 the exponent is -3 and the count -2, so two
  // zeros follow the point: ".0012".
  int integer_count = d.exponent + 1;
  if (integer_count <= 0) {
    result.assign(1, '.');
    result.append(static_cast<std::size_t>(-integer_count), '0');
    result.append(digits);
  } else if (static_cast<std::size_t>(integer_count) >= digits.size()) {
    result = digits + std::string(static_cast<std::size_t>(integer_count) - digits.size(), '0');
  } else {
    result = digits.substr(0, static_cast<std::size_t>(integer_count)) + "." +
             digits.substr(static_cast<std::size_t>(integer_count));
  }
  return result;
}

// The choice of form uses the exponent after rounding: 999999999999999.9 at 15 digits rounds up to
// exponent 15 and so is written " 1E+15".
std::u16string FloatingText(double value, int digits) {
  Decimal d = ToDecimal(value, digits);
  if (d.zero) return u" 0";
  std::string body;
  if (d.exponent >= digits || d.exponent < -4) {
    std::string mantissa = d.digits;
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    body = mantissa.substr(0, 1);
    if (mantissa.size() > 1) {
      body += '.';
      body.append(mantissa, 1);
    }
    body += d.exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(d.exponent);
    if (magnitude < 10) body += '0';
    body += std::to_string(magnitude);
  } else {
    body = PlainDigits(d);
  }
  return Ascii((d.negative ? "-" : " ") + body);
}

// strtod in the C locale whatever the process's locale is: the window's toolkit takes the
// user's locale for everything, and under a locale whose decimal separator is a comma the
// plain strtod would read "1.5" as 1.
double StrtodInCLocale(const char* text) {
#ifdef _WIN32
  // Created on the first call and kept for the life of the process, so later calls pay nothing for
  // it.
  static const _locale_t c_locale = _create_locale(LC_NUMERIC, "C");
  return _strtod_l(text, nullptr, c_locale);
#else
  static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
  return strtod_l(text, nullptr, c_locale);
#endif
}

// The text without the blank that stands in front of zero and positive values.
std::u16string WithoutSignBlank(std::u16string text) {
  if (!text.empty() && text[0] == u' ') text.erase(0, 1);
  return text;
}

// A number in a range message, with its sign when it is negative.
std::string MessageNumber(double value) { return TextToUtf8(BareNumberText(value)); }

bool IsIgnoredInNumber(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

}  // namespace

double TextToNumber(std::u16string_view text) {
  // The characters that count, as bytes: on the stack for any text a field holds.
  char held[128];
  std::string longer;
  char* kept = held;
  if (text.size() > sizeof held) {
    longer.resize(text.size());
    kept = longer.data();
  }
  std::size_t count = 0;
  for (char16_t c : text) {
    if (IsIgnoredInNumber(c)) continue;
    kept[count++] = c < 0x80 ? static_cast<char>(c) : '\x7F';
  }
  const std::string_view s(kept, count);
  std::size_t i = 0;
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    double value = 0;
    for (i = 2; i < s.size(); ++i) {
      char c = s[i];
      int digit = (c >= '0' && c <= '9')   ? c - '0'
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                           : 99;
      if (digit >= base) break;
      value = value * base + digit;
    }
    if (!std::isfinite(value)) {
      throw NumberRangeError(Tr("the number \"{1}\" is too large", {std::string(s)}));
    }
    return value;
  }
  // The number's digits as an integer with a power of ten: up to 15 significant digits and a
  // power within 10^22 both are exact in a double, so one multiplication or division rounds
  // exactly as the full conversion does; any other number takes the full conversion.
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::uint64_t mantissa = 0;
  int significant = 0;
  int power = 0;
  bool any_digit = false;
  auto digit = [&](char c, bool fraction) {
    any_digit = true;
    if (mantissa == 0 && c == '0') {
      if (fraction) --power;
      return;
    }
    ++significant;
    if (significant <= 15) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      if (fraction) --power;
    }
  };
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') digit(s[i++], false);
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') digit(s[i++], true);
  }
  if (!any_digit) return 0;
  const std::size_t mantissa_end = i;
  std::size_t exponent_end = 0;  // past the exponent's digits; 0 when it has none
  int exponent = 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    std::size_t k = i + 1;
    bool negative_exponent = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) negative_exponent = s[k++] == '-';
    for (; k < s.size() && s[k] >= '0' && s[k] <= '9'; ++k) {
      if (exponent < 100000) exponent = exponent * 10 + (s[k] - '0');
      exponent_end = k + 1;
    }
    if (negative_exponent) exponent = -exponent;
  }
  if (exponent_end == 0) exponent = 0;
  if (mantissa == 0) return negative ? -0.0 : 0.0;
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int scale = significant > 15 ? 0 : power + exponent;
  if (significant <= 15 && scale >= -22 && scale <= 22) {
    const double value = scale < 0 ? static_cast<double>(mantissa) / kPowersOfTen[-scale]
                                   : static_cast<double>(mantissa) * kPowersOfTen[scale];
    return negative ? -value : value;
  }
  // The text of the number as the conversion takes it: sign, digits and point, and the
  // exponent when it has digits.
  std::string number(s.substr(0, mantissa_end));
  if (exponent_end != 0) {
    number += 'e';
    number.append(s.substr(mantissa_end + 1, exponent_end - mantissa_end - 1));
  }
  errno = 0;
  double value = StrtodInCLocale(number.c_str());
  if (errno == ERANGE && std::isinf(value)) {
    throw NumberRangeError(Tr("the number \"{1}\" is too large", {number}));
  }
  return value;
}

// The braces select the 64-bit overload; passing `value` as it is would make the function call
// itself.
std::u16string NumberToText(std::int16_t value) { return NumberToText(std::int64_t{value}); }
std::u16string NumberToText(std::int32_t value) { return NumberToText(std::int64_t{value}); }
std::u16string NumberToText(std::int64_t value) {
  std::string digits = std::to_string(value);
  return Ascii(value < 0 ? digits : " " + digits);
}
// Widening to double is exact, and seven digits hide the binary remainder: 0.1f gives " .1".
std::u16string NumberToText(float value) { return FloatingText(value, 7); }
std::u16string NumberToText(double value) { return FloatingText(value, 15); }

std::u16string BareNumberText(std::int16_t value) { return WithoutSignBlank(NumberToText(value)); }
std::u16string BareNumberText(std::int32_t value) { return WithoutSignBlank(NumberToText(value)); }
std::u16string BareNumberText(std::int64_t value) { return WithoutSignBlank(NumberToText(value)); }
std::u16string BareNumberText(float value) { return WithoutSignBlank(NumberToText(value)); }
std::u16string BareNumberText(double value) { return WithoutSignBlank(NumberToText(value)); }

std::u16string FourDigitCode(std::int16_t value) {
  return ZeroFill(BareNumberText(value), 4, u"0000");
}

std::u16string LineNumberText(std::int64_t line_number) {
  // Every line of the record files begins with one: made without a text in between.
  char digits[24];
  const auto size = static_cast<std::size_t>(
      std::to_chars(digits, digits + sizeof digits, line_number).ptr - digits);
  std::u16string text(3, u' ');
  const std::size_t kept = std::min<std::size_t>(size, 3);
  for (std::size_t i = 0; i < kept; ++i) {
    text[3 - kept + i] = static_cast<char16_t>(digits[size - kept + i]);
  }
  return text;
}

// Infinities and NaN pass through unchanged; only finite values beyond the largest float are
// refused.
float ToSingle(double value) {
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    throw NumberRangeError(
        Tr("the number {1} does not fit a single-precision value", {MessageNumber(value)}));
  }
  return static_cast<float>(value);
}

// The range is tested after rounding: 32767.4 is accepted, 32767.5 becomes 32768 and throws. The
// negated condition also catches NaN, for which both comparisons are false. Halves go to the even
// integer under the default rounding mode.
std::int16_t RoundToInteger(double value) {
  double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
    throw NumberRangeError(
        Tr("the number {1} does not fit a 16-bit integer", {MessageNumber(value)}));
  }
  return static_cast<std::int16_t>(rounded);
}

std::int32_t RoundToInteger32(double value) {
  double rounded = std::nearbyint(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    throw NumberRangeError(
        Tr("the number {1} does not fit a 32-bit integer", {MessageNumber(value)}));
  }
  return static_cast<std::int32_t>(rounded);
}

std::u16string FormatTwoDecimals(int width, float value) {
  // The plain decimal form at 7 significant digits (see PlainDigits), built in place: the
  // tables call this for every number they write.
  char text[128];
  std::size_t size = 0;
  std::size_t point = std::string::npos;
  const Decimal d = ToDecimal(value, 7);
  if (d.zero) {
    text[size++] = '0';
  } else {
    if (d.negative) text[size++] = '-';
    std::size_t count = d.digits.size();
    while (count > 0 && d.digits[count - 1] == '0') --count;
    const int integer_count = d.exponent + 1;
    if (integer_count <= 0) {
      text[size++] = '0';
      point = size;
      text[size++] = '.';
      for (int i = 0; i < -integer_count; ++i) text[size++] = '0';
      for (std::size_t i = 0; i < count; ++i) text[size++] = d.digits[i];
    } else {
      const auto whole = static_cast<std::size_t>(integer_count);
      for (std::size_t i = 0; i < whole; ++i) text[size++] = i < count ? d.digits[i] : '0';
      if (whole < count) {
        point = size;
        text[size++] = '.';
        for (std::size_t i = whole; i < count; ++i) text[size++] = d.digits[i];
      }
    }
  }
  if (point == std::string::npos) {
    text[size++] = '.';
    text[size++] = '0';
    text[size++] = '0';
  } else if (size - point - 1 == 1) {
    text[size++] = '0';
  } else {
    size = point + 3;
  }
  // Right-justified in `width`: blanks in front, or only the last `width` characters.
  const auto n = static_cast<std::size_t>(width);
  std::u16string justified(n, u' ');
  const std::size_t kept = std::min(size, n);
  for (std::size_t i = 0; i < kept; ++i) {
    justified[n - kept + i] = static_cast<char16_t>(text[size - kept + i]);
  }
  return justified;
}

// With n = 3 and two double-byte characters, the first uses 2 bytes and the second would reach 4,
// so a blank fills byte 3. The loop stops there, even if a narrower character follows.
std::u16string CutToBytes(std::u16string_view text, std::size_t n) {
  std::u16string result;
  std::size_t used = 0;
  for (char16_t c : text) {
    std::size_t width = static_cast<std::size_t>(Cp932Width(c));
    if (used + width > n) {
      if (used < n) result.push_back(u' ');
      break;
    }
    result.push_back(c);
    used += width;
  }
  return result;
}

// Sorting puts equal values side by side, so comparing with the last kept one is enough. The
// caller's vector keeps its repeats. NaN must not occur, as it breaks the ordering std::sort
// relies on; 0 and -0 count as equal.
std::vector<float> SortDistinct(std::vector<float>& values) {
  std::sort(values.begin(), values.end());
  std::vector<float> distinct;
  for (float v : values) {
    if (distinct.empty() || distinct.back() != v) distinct.push_back(v);
  }
  return distinct;
}

}  // namespace v4
