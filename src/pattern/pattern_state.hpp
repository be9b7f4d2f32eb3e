#pragma once

namespace v4 {

// What the pattern conversion keeps for a run besides the KS table: in-memory copies of the
// shared soil-name dictionaries and of the old pattern files.
struct PatternState {};

}  // namespace v4
