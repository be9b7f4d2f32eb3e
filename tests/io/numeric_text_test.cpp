#include "io/numeric_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <functional>

#include "io/encoding.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::Utf8;

TEST(TextToNumber, ReadsTheLeadingNumber) {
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

// The window's toolkit takes the user's locale for everything; under a locale whose decimal
// separator is a comma the numbers of the data files must read and write as under any other.
TEST(NumericText, DoesNotFollowTheLocalesDecimalSeparator) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/bootstrap generates it)";
  }
  const double read = TextToNumber(u"12.5");
  const std::string single = Utf8(NumberToText(1.25f));
  const std::string exponent = Utf8(NumberToText(12345678.0f));
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(read, 12.5);
  EXPECT_EQ(single, " 1.25");
  EXPECT_EQ(exponent, " 1.234568E+07");
}

TEST(NumberToText, WritesTheOldForms) {
  EXPECT_EQ(Utf8(NumberToText(std::int16_t{5})), " 5");
  EXPECT_EQ(Utf8(NumberToText(std::int32_t{-5})), "-5");
  struct Case {
    float value;
    const char* text;
  } singles[] = {
      {0, " 0"},          {0.5f, " .5"},         {-0.25f, "-.25"},           {1.15f, " 1.15"},
      {12.5f, " 12.5"},   {100, " 100"},         {0.05f, " .05"},            {-0.05f, "-.05"},
      {12345.125f, " 12345.12"}, {12345678, " 1.234568E+07"}, {0.00001f, " 1E-05"},
      {9999999, " 9999999"}, {0.0001f, " .0001"},
  };
  for (const Case& c : singles) EXPECT_EQ(Utf8(NumberToText(c.value)), c.text) << c.value;
  EXPECT_EQ(Utf8(NumberToText(0.1)), " .1");
  EXPECT_EQ(Utf8(NumberToText(1e15)), " 1E+15");
}

TEST(NumberToText, BareTextsCodesAndLineNumbers) {
  // Without the blank of zero and positive values; a negative value keeps its sign.
  EXPECT_EQ(Utf8(BareNumberText(std::int16_t{5})), "5");
  EXPECT_EQ(Utf8(BareNumberText(std::int32_t{-5})), "-5");
  EXPECT_EQ(Utf8(BareNumberText(std::int64_t{0})), "0");
  EXPECT_EQ(Utf8(BareNumberText(119.0f)), "119");
  EXPECT_EQ(Utf8(BareNumberText(-0.25)), "-.25");
  struct Case {
    std::int16_t value;
    const char* code;
  } codes[] = {{7, "0007"}, {123, "0123"}, {1000, "1000"}, {12345, "2345"}, {-5, "00-5"}};
  for (const Case& c : codes) EXPECT_EQ(Utf8(FourDigitCode(c.value)), c.code) << c.value;
  struct Line {
    std::int64_t number;
    const char* text;
  } lines[] = {{1, "  1"}, {42, " 42"}, {999, "999"}, {1000, "000"}, {12345, "345"}};
  for (const Line& l : lines) EXPECT_EQ(Utf8(LineNumberText(l.number)), l.text) << l.number;
}

TEST(NumberRangeError, NamesTheNumberWithItsSign) {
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
      {7, 0, "   0.00"},       {7, 5, "   5.00"},      {7, 1.5f, "   1.50"},
      {7, 0.25f, "   0.25"},   {7, -0.5f, "  -0.50"},  {7, 12.345f, "  12.34"},
      {7, 3.999f, "   3.99"},  {7, 1.15f, "   1.15"},  {7, 1234.5f, "1234.50"},
      {7, 12345.5f, "2345.50"}, {9, 12.3f, "    12.30"}, {7, -1.5f, "  -1.50"},
      {7, 2.678f, "   2.67"},  {7, 1.5e-5f, "   0.00"}, {7, -1.5e-5f, "  -0.00"},
      {9, 1.5e10f, "000000.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(FormatTwoDecimals(c.width, c.value)), c.text) << c.value;
  }
}

TEST(CutToBytes, KeepsWholeCharactersInTheColumn) {
  EXPECT_EQ(CutToBytes(u"abc    ", 4), u"abc ");
  EXPECT_EQ(CutToBytes(u"\u571F\u7802    ", 4), u"\u571F\u7802");
  EXPECT_EQ(CutToBytes(u"ab", 4), u"ab");
  // A cut through a double-byte character leaves one blank in its place.
  EXPECT_EQ(CutToBytes(u"a\u571F\u7802", 4), u"a\u571F ");
}

TEST(SortDistinct, SortsAndDropsRepeats) {
  std::vector<float> values = {3, 1, 3, 2};
  EXPECT_EQ(SortDistinct(values), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 3}));
  std::vector<float> none;
  EXPECT_TRUE(SortDistinct(none).empty());
}

}  // namespace
}  // namespace v4
