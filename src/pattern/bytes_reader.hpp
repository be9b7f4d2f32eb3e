#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pattern/pattern_state.hpp"

namespace v4 {

// The records of six fields that the record reader reads from `bytes`, as from a file.
std::vector<SoilNameRecord> ReadSixFieldRecords(std::string_view bytes);

// The lines that the record reader reads from `bytes` one by one, without their line ends;
// empty lines and end-of-file bytes behind the last line are no line.
std::vector<std::string> ReadLines(std::string_view bytes);

}  // namespace v4
