#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace v4 {

// The binary records of the new KS pattern set. Both files are records of fixed length
// without a header, numbered from 1; integers are little-endian, texts are blank-filled bytes.

// A record of "KSPAT.DAT": five 16-bit values.
constexpr std::size_t kPatternElementSize = 10;
struct PatternElementRecord {
  std::int16_t values[5] = {0, 0, 0, 0, 0};
  friend bool operator==(const PatternElementRecord&, const PatternElementRecord&) = default;
};

// A record of "KSPCNTL.DAT": the pattern's element records (first to last, both included),
// its number and two texts.
constexpr std::size_t kPatternControlSize = 34;
struct PatternControlRecord {
  std::int32_t firstRecord = 0;
  std::int32_t lastRecord = 0;
  std::int16_t number = 0;
  std::string text20 = std::string(20, ' ');
  std::string text4 = std::string(4, ' ');
};

// `bytes` holds at least one whole record.
PatternControlRecord DecodeControlRecord(std::string_view bytes);
std::string EncodeControlRecord(const PatternControlRecord& record);
PatternElementRecord DecodeElementRecord(std::string_view bytes);
std::string EncodeElementRecord(const PatternElementRecord& record);

// One control record of the KS pattern set as held in memory.
struct PatternEntry {
  std::int16_t number = 0;
  float firstRecord = 0;
  float lastRecord = 0;
};

// The in-memory KS table: entry i mirrors control record i + 1 of "KSPCNTL.DAT". It has no
// fixed room.
struct PatternTable {
  std::vector<PatternEntry> entries;
};

// The table as the control records in `control_bytes` give it (whole records only).
PatternTable PatternTableFromControlFile(std::string_view control_bytes);

}  // namespace v4
