#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace v4::iconv_reference {

// Code page 932 as the program once built it at start-up from glibc's iconv "CP932"
// (Microsoft's table). It is no part of the program any more: cp932_table_generator writes
// cp932_table.cpp from it, and a test checks every byte, every byte pair and every character
// of the table-based conversion against it. Linux only.

inline constexpr char16_t kNoChar = 0xFFFF;

struct Cp932Tables {
  std::array<char16_t, 256> single{};
  std::vector<char16_t> pair = std::vector<char16_t>(256 * 256, kNoChar);
  std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(65536, 0);
  std::vector<bool> encodable = std::vector<bool>(65536, false);

  Cp932Tables();  // throws std::runtime_error when iconv lacks "CP932"
};

const Cp932Tables& Tables();

// The conversions exactly as they were on those tables.
std::u16string DecodeCp932(std::string_view bytes);
std::string EncodeCp932(std::u16string_view text);
int Cp932Width(char16_t c);

}  // namespace v4::iconv_reference
