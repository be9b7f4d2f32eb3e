#include "io/encoding.hpp"

#include <gtest/gtest.h>

namespace v4 {
namespace {

TEST(Cp932, RoundTripsTextAndUndecodableBytes) {
  // ASCII, half-width katakana, a kanji, a backslash-trail kanji (ソ = 83 5C), and bytes that
  // do not decode (0x80, 0xFF, a lead byte at the end).
  const std::string bytes = "A\xB1\x8A\xBF\x83\x5C\x80\xFF\x88";
  std::u16string text = DecodeCp932(bytes);
  EXPECT_EQ(text, std::u16string(u"A\uFF71\u6F22\u30BD") + char16_t(0xDC80) + char16_t(0xDCFF) +
                      char16_t(0xDC88));
  EXPECT_EQ(EncodeCp932(text), bytes);
}

TEST(Cp932, WritesTheCodeWindowsChooses) {
  // NEC-selected IBM extension ED40 reads as U+7E8A and is written back as FA5C.
  EXPECT_EQ(EncodeCp932(DecodeCp932("\xED\x40")), "\xFA\x5C");
  EXPECT_EQ(EncodeCp932(u"\u2252"), "\x81\xE0");
  // But not behind a lead byte that stood alone: EE ED does not decode, so EE is kept as a byte
  // and ED 63 is read as a pair. Written as FA.., the character would pair with EE into EEFA and
  // read back as another one; it keeps its code ED63 instead.
  const std::string lone_lead = "\xEE\xED\x63";
  EXPECT_EQ(EncodeCp932(DecodeCp932(lone_lead)), lone_lead);
}

TEST(Cp932, WidthsAndUtf8) {
  EXPECT_EQ(Cp932Width(u'a'), 1);
  EXPECT_EQ(Cp932Width(u'\uFF71'), 1);
  EXPECT_EQ(Cp932Width(u'\u571F'), 2);
  const std::string odd_name = "caf\xC3\xA9-\xFF";
  EXPECT_EQ(TextToUtf8(Utf8ToText(odd_name)), odd_name);
}

}  // namespace
}  // namespace v4
