/*
 * Converts the KS pattern set's control and element records between their file bytes and structs,
 * and builds the in-memory table from a whole control file. Each Encode function writes the fields
 * in the order and widths its Decode function reads, so the two must be changed together.
 */
#include "tables/pattern_table.hpp"

namespace v4 {
namespace {

// Goes from the highest byte down, shifting as it goes: bytes 34 12 (hex) give 0x1234. The cast to
// unsigned char keeps a byte of 0x80 or more from being sign-extended into the higher bits.
std::uint32_t ReadLittleEndian(std::string_view bytes, std::size_t offset, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i > 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i - 1]);
  }
  return value;
}

void AppendLittleEndian(std::string& bytes, std::uint32_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// Cuts a longer text and pads a shorter one with blanks, since another length would shift whatever
// follows it.
std::string FixedText(const std::string& text, std::size_t size) {
  std::string fixed = text.substr(0, size);
  fixed.resize(size, ' ');
  return fixed;
}

}  // namespace

PatternControlRecord DecodeControlRecord(std::string_view bytes) {
  PatternControlRecord record;
  record.firstRecord = static_cast<std::int32_t>(ReadLittleEndian(bytes, 0, 4));
  record.lastRecord = static_cast<std::int32_t>(ReadLittleEndian(bytes, 4, 4));
  // The narrowing cast brings the sign back: bytes FF FF read as 65535 and become -1.
  record.number = static_cast<std::int16_t>(ReadLittleEndian(bytes, 8, 2));
  record.text20 = std::string(bytes.substr(10, 20));
  record.text4 = std::string(bytes.substr(30, 4));
  return record;
}

std::string EncodeControlRecord(const PatternControlRecord& record) {
  std::string bytes;
  AppendLittleEndian(bytes, static_cast<std::uint32_t>(record.firstRecord), 4);
  AppendLittleEndian(bytes, static_cast<std::uint32_t>(record.lastRecord), 4);
  AppendLittleEndian(bytes, static_cast<std::uint16_t>(record.number), 2);
  bytes += FixedText(record.text20, 20);
  bytes += FixedText(record.text4, 4);
  return bytes;
}

PatternElementRecord DecodeElementRecord(std::string_view bytes) {
  PatternElementRecord record;
  for (std::size_t i = 0; i < 5; ++i) {
    record.values[i] = static_cast<std::int16_t>(ReadLittleEndian(bytes, 2 * i, 2));
  }
  return record;
}

std::string EncodeElementRecord(const PatternElementRecord& record) {
  std::string bytes;
  for (std::int16_t value : record.values) {
    AppendLittleEndian(bytes, static_cast<std::uint16_t>(value), 2);
  }
  return bytes;
}

PatternTable PatternTableFromControlFile(std::string_view control_bytes) {
  PatternTable table;
  // The division drops an incomplete record at the end: 70 bytes give 2 records, and the last 2
  // bytes are ignored.
  std::size_t count = control_bytes.size() / kPatternControlSize;
  table.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    PatternControlRecord record =
        DecodeControlRecord(control_bytes.substr(i * kPatternControlSize, kPatternControlSize));
    // The two texts are not kept in the table.
    table.entries.push_back({record.number, static_cast<float>(record.firstRecord),
                             static_cast<float>(record.lastRecord)});
  }
  return table;
}

}  // namespace v4
