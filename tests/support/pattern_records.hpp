#pragma once

#include <initializer_list>
#include <string>

#include "support/test_files.hpp"

namespace v4::test {

// Records of the new KS pattern set (little-endian binary).
inline std::string Element(std::initializer_list<std::int16_t> values) {
  std::string bytes;
  for (std::int16_t v : values) bytes += Int16Bytes(v);
  return bytes;
}
inline std::string Control(std::int32_t first, std::int32_t last, std::int16_t number,
                           const std::string& texts = std::string(24, ' ')) {
  return Int32Bytes(first) + Int32Bytes(last) + Int16Bytes(number) + texts;
}

// Records of the old pattern files: numbers as text of four characters.
inline std::string Field4(int value) {
  std::string text = std::to_string(value);
  return std::string(4 - text.size(), ' ') + text;
}
inline std::string OldControl(int number, int first) {
  return Field4(first) + Field4(0) + Field4(number) + std::string(24, ' ');
}
inline std::string OldElement(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += Field4(v);
  return bytes;
}

}  // namespace v4::test
