#pragma once

#include <cstdint>
#include <vector>

namespace v4 {

// One control record of the new KS pattern set ("KSPCNTL.DAT") as held in memory.
struct PatternEntry {
  std::int16_t number = 0;
  float firstRecord = 0;
  float lastRecord = 0;
};

// The in-memory KS table: entry i mirrors control record i + 1 of "KSPCNTL.DAT".
struct PatternTable {
  std::vector<PatternEntry> entries;
};

}  // namespace v4
