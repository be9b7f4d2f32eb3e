/*
 * Holds the conversions between numbers and text to two measures: slower routes through the C
 * library, tried on thousands of generated values, and small tables of exact results.
 * NumberSamples feeds the comparison with snprintf, in which ToDecimal splits the printed number
 * into digits and exponent and the other reference functions build the expected text from them,
 * with 7 digits for a float and 15 for a double. The generators have fixed seeds, so a failing
 * value comes back on the next run. Further tests cover rounding, range errors, column widths and
 * sorting. One test changes the locale of the whole process and restores it before it checks
 * anything.
 */
#include "io/numeric_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "io/encoding.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::Utf8;

// The number text as it was first written, on printf's "%.*e": the reference the faster
// conversion must agree with for every value.
namespace reference {

// The value is digits with a point after the first, times ten to the exponent: 12.5 to seven
// digits is "1250000" and 1. While zero is set, digits is empty.
struct Decimal {
  bool negative = false;
  bool zero = true;
  std::string digits;
  int exponent = 0;
};

Decimal ToDecimal(double value, int digits) {
  Decimal d;
  // Zero, infinities and NaN all keep the defaults, so -0.0 loses its sign here.
  if (value == 0 || !std::isfinite(value)) return d;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
  std::string text = buffer;
  std::size_t i = 0;
  if (text[i] == '-') {
    d.negative = true;
    ++i;
  }
  std::size_t e = text.find('e');
  for (std::size_t k = i; k < e; ++k) {
    if (text[k] != '.') d.digits.push_back(text[k]);
  }
  d.exponent = std::atoi(text.c_str() + e + 1);
  d.zero = false;
  return d;
}

// Leaves the sign to the caller and expects a value that is not zero. The point is placed by
// integer_count, the number of digits before it: 0.05 has -1 and gives "." + "0" + "5"; 12.5 has 2
// and gives "12.5"; 100 has 3 but only "1" left after the stripping, so two zeros are put back.
std::string PlainDigits(const Decimal& d) {
  std::string digits = d.digits;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  std::string result;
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

std::string FloatingText(double value, int digits) {
  Decimal d = ToDecimal(value, digits);
  if (d.zero) return " 0";
  std::string body;
  // The exponent is that of the rounded digits. With seven digits 9999999 has exponent 6 and stays
  // plain, while 12345678 has 7 and becomes 1.234568E+07. At the small end 0.0001 is still plain
  // and 0.00001 is not.
  if (d.exponent >= digits || d.exponent < -4) {
    std::string mantissa = d.digits;
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    body = mantissa.substr(0, 1);
    if (mantissa.size() > 1) {
      body += '.';
      body.append(mantissa, 1);
    }
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", d.exponent < 0 ? '-' : '+',
                  std::abs(d.exponent));
    body += exponent;
  } else {
    body = PlainDigits(d);
  }
  return (d.negative ? "-" : " ") + body;
}

std::string FormatTwoDecimals(int width, float value) {
  Decimal d = ToDecimal(value, 7);
  std::string t = d.zero ? std::string("0") : PlainDigits(d);
  if (!d.zero && d.negative) t.insert(t.begin(), '-');
  std::size_t point = t.find('.');
  if (point != std::string::npos) {
    // PlainDigits writes no zero before the point, so one is put in: ".25" becomes "0.25" and
    // "-.5" becomes "-0.5". point moves one place with it, because the cut below counts from
    // there.
    if (point == 0) {
      t = "0" + t;
      ++point;
    } else if (point == 1 && t[0] == '-') {
      t = "-0" + t.substr(1);
      ++point;
    }
    // PlainDigits strips trailing zeros, so at least one decimal follows a point: a single one
    // gets a zero added, more are cut, not rounded, and 3.999 gives 3.99.
    std::size_t decimals = t.size() - point - 1;
    if (decimals == 1) {
      t += "0";
    } else {
      t.resize(point + 3);
    }
  } else {
    t += ".00";
  }
  std::string padded = std::string(static_cast<std::size_t>(width), ' ') + t;
  // Keeps the last width characters, so a text that is too long loses its front: 12345.5 in width
  // 7 gives "2345.50".
  return padded.substr(padded.size() - static_cast<std::size_t>(width));
}

}  // namespace reference

// Values of every kind: any bit pattern, short decimals as the files hold them, exact ties
// at the digit that is rounded, and the edges where the exponent form begins.
std::vector<double> NumberSamples() {
  std::vector<double> values = {
      0.0,    -0.0,  0.5,    0.0001, 0.00001,           9999999.5,  9999999,
      1e7,    1e15,  1e16,   -1e-5,  999999999999999.5, 0.99999995, 0.000099999995,
      3.4e38, 1e-45, 5e-324, 1.7e308};
  std::mt19937_64 random(2024);
  for (int i = 0; i < 6000; ++i) {
    const double any = std::bit_cast<double>(random());
    if (std::isfinite(any)) values.push_back(any);
    // Not filtered as the doubles above are, so infinities and NaN can come in; the text of a
    // double must then be " 0".
    values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    const int decimals = static_cast<int>(random() % 6);
    const double shortDecimal =
        static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) /
        std::pow(10.0, decimals);
    values.push_back(shortDecimal);
    values.push_back(static_cast<float>(shortDecimal));
    // A tie: an odd multiple of a power of two, a half unit of the last kept digit or not.
    const double tie = std::ldexp(static_cast<double>(2 * (random() % 100000000) + 1),
                                  static_cast<int>(random() % 40) - 30);
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 0.0));
  }
  return values;
}

TEST(NumberToText, AgreesWithTheTextOfPrintfForEveryValue) {
  for (double value : NumberSamples()) {
    const float single = static_cast<float>(value);
    if (std::isfinite(single)) {
      ASSERT_EQ(Utf8(NumberToText(single)), reference::FloatingText(single, 7)) << value;
      for (int width : {7, 9}) {
        ASSERT_EQ(Utf8(FormatTwoDecimals(width, single)),
                  reference::FormatTwoDecimals(width, single))
            << value;
      }
    }
    ASSERT_EQ(Utf8(NumberToText(value)), reference::FloatingText(value, 15)) << value;
  }
}

TEST(TextToNumber, ReadsTheLeadingNumber) {
  // Blanks are passed over even inside the number, so "1 2.5" is 12.5. Reading stops at the first
  // character that does not fit, and an exponent without digits is dropped: "1e" is 1. &H and &o
  // begin hexadecimal and octal numbers, so &o17 is 8 + 7 = 15.
  struct Case {
    std::u16string text;
    double value;
  } cases[] = {
      {u"  12.5", 12.5}, {u"1 2.5", 12.5}, {u"12.5m", 12.5}, {u"-.5", -0.5},   {u"abc", 0},
      {u"", 0},          {u"   ", 0},      {u"1e3", 1000},   {u"1E-2x", 0.01}, {u"&H1F", 31},
      {u"&o17", 15},     {u"+3", 3},       {u"1e", 1},       {u"\uFF11", 0},   {u"3.0", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << Utf8(c.text);
  EXPECT_THROW(TextToNumber(u"1e999"), NumberRangeError);
}

// Numbers of up to 15 digits with a power of ten within 22 are read without the full
// conversion; every text must still give the double strtod gives, the last bit included, and
// the sign of a zero.
TEST(TextToNumber, GivesTheDoubleOfTheFullConversionForEveryText) {
  std::mt19937_64 random(11);
  auto digits = [&](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  std::vector<std::string> texts = {"0.1",
                                    "0.3",
                                    "-0",
                                    "-0.000",
                                    "0e400",
                                    "1e22",
                                    "1e23",
                                    "9e-23",
                                    "1e-400",
                                    ".5",
                                    "5.",
                                    "+7.25",
                                    "123456789012345",
                                    "1234567890123456",
                                    "0.000000000000000000001",
                                    "999999999999999e22",
                                    "4.35",
                                    "17.07"};
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    // Up to 11 digits before the point and 9 after it, with exponents up to 29 either way, fall on
    // both sides of the limits of 15 digits and 22. Either group can be empty, which gives texts
    // such as "-" or ".".
    text += digits(random() % 12);
    if (random() % 3 != 0) text += "." + digits(random() % 10);
    if (random() % 4 == 0) {
      text += random() % 2 ? "e" : "E-";
      text += std::to_string(random() % 30);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    // A text without a digit before its exponent begins with no number: 0, never -0 (the C
    // libraries differ there).
    const std::string mantissa = text.substr(0, text.find_first_of("eE"));
    const bool has_digit = mantissa.find_first_of("0123456789") != std::string::npos;
    const double expected = has_digit ? std::strtod(text.c_str(), nullptr) : 0.0;
    const double read = TextToNumber(std::u16string(text.begin(), text.end()));
    // The bits are compared because == takes -0 and 0 for equal.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}

// The window's toolkit takes the user's locale for everything; under a locale whose decimal
// separator is a comma the numbers of the data files must read and write as under any other.
TEST(NumericText, DoesNotFollowTheLocalesDecimalSeparator) {
  // Copied into a string, because the next setlocale may overwrite what the returned pointer
  // shows.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/bootstrap generates it)";
  }
  const double read = TextToNumber(u"12.5");
  const std::string single = Utf8(NumberToText(1.25f));
  const std::string exponent = Utf8(NumberToText(12345678.0f));
  // Put back before the checks, so that a failure cannot leave the comma locale to later tests.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(read, 12.5);
  EXPECT_EQ(single, " 1.25");
  EXPECT_EQ(exponent, " 1.234568E+07");
}

TEST(NumberToText, WritesTheOldForms) {
  EXPECT_EQ(Utf8(NumberToText(std::int16_t{5})), " 5");
  EXPECT_EQ(Utf8(NumberToText(std::int32_t{-5})), "-5");
  // 12345.125 lies exactly between two texts of seven digits and goes to the even one, 12345.12.
  struct Case {
    float value;
    const char* text;
  } singles[] = {
      {0, " 0"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {1.15f, " 1.15"},
      {12.5f, " 12.5"},
      {100, " 100"},
      {0.05f, " .05"},
      {-0.05f, "-.05"},
      {12345.125f, " 12345.12"},
      {12345678, " 1.234568E+07"},
      {0.00001f, " 1E-05"},
      {9999999, " 9999999"},
      {0.0001f, " .0001"},
  };
  for (const Case& c : singles) EXPECT_EQ(Utf8(NumberToText(c.value)), c.text) << c.value;
  EXPECT_EQ(Utf8(NumberToText(0.1)), " .1");
  // A double is written with 15 digits, and 1e15 would need 16 places before the point, so it is
  // the first power of ten in the exponent form.
  EXPECT_EQ(Utf8(NumberToText(1e15)), " 1E+15");
}

TEST(NumberToText, BareTextsCodesAndLineNumbers) {
  // Without the blank of zero and positive values; a negative value keeps its sign.
  EXPECT_EQ(Utf8(BareNumberText(std::int16_t{5})), "5");
  EXPECT_EQ(Utf8(BareNumberText(std::int32_t{-5})), "-5");
  EXPECT_EQ(Utf8(BareNumberText(std::int64_t{0})), "0");
  EXPECT_EQ(Utf8(BareNumberText(119.0f)), "119");
  EXPECT_EQ(Utf8(BareNumberText(-0.25)), "-.25");
  // Zeros are put in front and the last four characters kept: 12345 loses its 1, and the minus of
  // -5 counts as a character.
  struct Case {
    std::int16_t value;
    const char* code;
  } codes[] = {{7, "0007"}, {123, "0123"}, {1000, "1000"}, {12345, "2345"}, {-5, "00-5"}};
  for (const Case& c : codes) EXPECT_EQ(Utf8(FourDigitCode(c.value)), c.code) << c.value;
  // The same with blanks and three characters, so the count starts over after 999 with "000".
  struct Line {
    std::int64_t number;
    const char* text;
  } lines[] = {{1, "  1"}, {42, " 42"}, {999, "999"}, {1000, "000"}, {12345, "345"}};
  for (const Line& l : lines) EXPECT_EQ(Utf8(LineNumberText(l.number)), l.text) << l.number;
}

TEST(NumberRangeError, NamesTheNumberWithItsSign) {
  // Held as functions so that the conversion runs inside the checks, once for the type of the
  // error and once for its message.
  struct Case {
    std::function<void()> store;
    const char* message;
  } cases[] = {
      {[] { RoundToInteger(40000); }, "the number 40000 does not fit a 16-bit integer"},
      {[] { RoundToInteger(-40000); }, "the number -40000 does not fit a 16-bit integer"},
      {[] { RoundToInteger32(-3e9); }, "the number -3000000000 does not fit a 32-bit integer"},
      {[] { ToSingle(-1e39); }, "the number -1E+39 does not fit a single-precision value"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(c.store(), NumberRangeError) << c.message;
    EXPECT_EQ(test::FailureMessage(c.store), c.message);
  }
}

TEST(RoundToInteger, HalvesGoToEven) {
  EXPECT_EQ(RoundToInteger(0.5), 0);
  EXPECT_EQ(RoundToInteger(1.5), 2);
  EXPECT_EQ(RoundToInteger(2.5), 2);
  EXPECT_EQ(RoundToInteger(-1.5), -2);
  EXPECT_EQ(RoundToInteger(32767.4), 32767);
  // Rounding comes before the range check: 32767.5 goes to the even 32768, which no longer fits,
  // while 32767.4 becomes 32767.
  EXPECT_THROW(RoundToInteger(32767.5), NumberRangeError);
  EXPECT_THROW(RoundToInteger(-32769), NumberRangeError);
  EXPECT_EQ(RoundToInteger32(70000.5), 70000);
}

TEST(FormatTwoDecimals, CutsToTwoDecimalsAndRightJustifies) {
  struct Case {
    int width;
    float value;
    const char* text;
  } cases[] = {
      {7, 0, "   0.00"},         {7, 5, "   5.00"},       {7, 1.5f, "   1.50"},
      {7, 0.25f, "   0.25"},     {7, -0.5f, "  -0.50"},   {7, 12.345f, "  12.34"},
      {7, 3.999f, "   3.99"},    {7, 1.15f, "   1.15"},   {7, 1234.5f, "1234.50"},
      {7, 12345.5f, "2345.50"},  {9, 12.3f, "    12.30"}, {7, -1.5f, "  -1.50"},
      {7, 2.678f, "   2.67"},    {7, 1.5e-5f, "   0.00"}, {7, -1.5e-5f, "  -0.00"},
      {9, 1.5e10f, "000000.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(FormatTwoDecimals(c.width, c.value)), c.text) << c.value;
  }
}

TEST(CutToBytes, KeepsWholeCharactersInTheColumn) {
  // The width counts bytes, and each of the two characters on the next line takes two, so they
  // fill a column of 4 and the blanks drop out. A shorter text is not padded.
  EXPECT_EQ(CutToBytes(u"abc    ", 4), u"abc ");
  EXPECT_EQ(CutToBytes(u"\u571F\u7802    ", 4), u"\u571F\u7802");
  EXPECT_EQ(CutToBytes(u"ab", 4), u"ab");
  // A cut through a double-byte character leaves one blank in its place.
  EXPECT_EQ(CutToBytes(u"a\u571F\u7802", 4), u"a\u571F ");
}

TEST(SortDistinct, SortsAndDropsRepeats) {
  std::vector<float> values = {3, 1, 3, 2};
  EXPECT_EQ(SortDistinct(values), (std::vector<float>{1, 2, 3}));
  // The argument is sorted in place but keeps its repeats; only the returned vector is without
  // them.
  EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 3}));
  std::vector<float> none;
  EXPECT_TRUE(SortDistinct(none).empty());
}

}  // namespace
}  // namespace v4
