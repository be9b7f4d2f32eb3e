#pragma once

#include <cstddef>
#include <cstdint>

namespace v4::cp932 {

// Code page 932 as data: what glibc's iconv "CP932" (Microsoft's table) gives, written once
// into cp932_table.cpp by cp932_table_generator.cpp. The program converts with these tables on
// every system, so a Windows build cannot convert a single byte differently from a Linux one.

inline constexpr char16_t kNoChar = 0xFFFF;

// The character of each byte taken alone; kNoChar for lead bytes and bytes without one.
extern const char16_t kSingleByte[256];

struct DoubleByte {
  std::uint16_t code;  // lead byte * 256 + trail byte
  char16_t character;
};
// Every lead byte and trail byte (0x40 to 0xFC) that decodes, in order of the code.
extern const DoubleByte kDoubleBytes[];
extern const std::size_t kDoubleByteCount;

struct Encoding {
  char16_t character;
  std::uint16_t code;  // one byte below 0x100, else lead byte * 256 + trail byte
};
// The code written for every character some byte or byte pair decodes to, in order of the
// character. Where several codes decode to one character this is the one Windows writes.
extern const Encoding kEncodings[];
extern const std::size_t kEncodingCount;

}  // namespace v4::cp932
