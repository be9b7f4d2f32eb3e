// Code page 932 and UTF-8 both ways on any bytes.
//
// Properties: decoding and encoding again gives bytes of the same length that decode to the
// same text (they differ only where a character has two codes and the one Windows writes is
// taken); the width of a text's characters adds up to its encoded length; UTF-8, valid or not,
// comes back byte for byte; a text made of any 16-bit units encodes without fault.
#include <string>

#include "fuzz_support.hpp"
#include "io/encoding.hpp"

using v4::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = v4::fuzz::AsBytes(data, size);

  const std::u16string text = v4::DecodeCp932(bytes);
  const std::string encoded = v4::EncodeCp932(text);
  Check(encoded.size() == bytes.size(), "decoded and encoded again, the bytes keep their length");
  Check(v4::DecodeCp932(encoded) == text, "decoded and encoded again, the text stays");
  std::size_t width = 0;
  for (char16_t c : text) width += static_cast<std::size_t>(v4::Cp932Width(c));
  Check(width == encoded.size(), "the widths add up to the encoded length");

  Check(v4::TextToUtf8(v4::Utf8ToText(bytes)) == bytes, "UTF-8 comes back byte for byte");

  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const std::string any = v4::EncodeCp932(units);
  std::size_t any_width = 0;
  for (char16_t c : units) any_width += static_cast<std::size_t>(v4::Cp932Width(c));
  Check(any_width == any.size(), "the widths of any text add up to its encoded length");
  Check(v4::EncodeCp932(v4::DecodeCp932(any)).size() == any.size(),
        "an encoded text decodes and encodes to its length");
  v4::TextToUtf8(units);
  return 0;
}
