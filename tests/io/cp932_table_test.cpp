// The code page 932 conversion runs on a table generated once from glibc's iconv "CP932". This
// compares it, exhaustively, with the conversion as it was built from iconv at run time, so
// every converted file stays byte for byte what it was (Linux only: it needs iconv).

#include <gtest/gtest.h>

#include <string>

#include "io/cp932_iconv_reference.hpp"
#include "io/encoding.hpp"

namespace v4 {
namespace {

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

TEST(Cp932Table, DecodesEveryByteAndEveryBytePairAsIconvDid) {
  // Every single byte, and every two-byte text: a pair that decodes, a lead byte with a trail
  // that does not, two single bytes, and undecodable bytes kept as U+DC00 + byte.
  int differences = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string bytes(1, static_cast<char>(b));
    if (DecodeCp932(bytes) != iconv_reference::DecodeCp932(bytes)) {
      ADD_FAILURE() << "byte " << Hex(bytes);
      ++differences;
    }
  }
  for (int code = 0; code < 65536 && differences < 20; ++code) {
    const std::string bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    if (DecodeCp932(bytes) != iconv_reference::DecodeCp932(bytes)) {
      ADD_FAILURE() << "bytes " << Hex(bytes);
      ++differences;
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(Cp932Table, EncodesEveryCharacterAsIconvDid) {
  // Every UTF-16 code unit: characters with one code and with several, characters without
  // one ("?"), and the U+DC00 + byte form of an undecodable byte, which is written back as it
  // was.
  int differences = 0;
  for (int unit = 0; unit < 65536 && differences < 20; ++unit) {
    const std::u16string text(1, static_cast<char16_t>(unit));
    const std::string bytes = EncodeCp932(text);
    const std::string expected = iconv_reference::EncodeCp932(text);
    const int width = Cp932Width(static_cast<char16_t>(unit));
    const int expected_width = iconv_reference::Cp932Width(static_cast<char16_t>(unit));
    if (bytes != expected || width != expected_width) {
      ADD_FAILURE() << "U+"
                    << Hex(std::string{static_cast<char>(unit >> 8), static_cast<char>(unit)})
                    << ": " << Hex(bytes) << " (" << width << ") instead of " << Hex(expected)
                    << " (" << expected_width << ")";
      ++differences;
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace v4
