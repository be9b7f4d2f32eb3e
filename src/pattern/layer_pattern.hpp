#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/conversion_state.hpp"
#include "tables/pattern_table.hpp"

namespace v4 {

// The old pattern number of each component of each soil of a layer: [component][soil] with
// components 1 = SHITU, 2 = KISHITU, 3 = MAJIRI (element 0 is not used) and soils 0 and 1.
// 0 means that the component has no pattern.
using ComponentPatterns = std::array<std::array<std::int16_t, 2>, 4>;

// The code of a layer in the new soil-name dictionary ("0000" for a blank name). A name new
// to both new dictionaries is registered, and the pattern composed from its old component
// patterns is inserted into the new KS pattern set under the number its entry carries; the
// registration and the insertion are written as one change, and the KS table follows.
// `alternating_layer` is 1 for a layer of two alternating soils, else 0. Before a name is
// registered anew the pattern set is checked (CheckControlRanges, once while the copies of its
// files stay as checked). Every failure is a RunWideError: it concerns the shared files.
std::u16string ConvertLayerPattern(ConversionState& state, std::u16string_view layer_name,
                                   std::int16_t alternating_layer,
                                   const ComponentPatterns& component_patterns);

// The number a new pattern would take: one more than the largest number below 4000 in the
// table, and at least 1000.
std::int16_t NewPatternNumber(const PatternTable& table);

// The pattern composed from the old component patterns of state.oldPatternDir (read when first
// needed, and again when the directory changes).
std::vector<PatternElementRecord> ComposePattern(ConversionState& state,
                                                 std::int16_t alternating_layer,
                                                 const ComponentPatterns& component_patterns);

// Fails (ConversionError naming the first such control record and both files) when a control
// record of `control` whose range is not empty (the empty range ends one record before it
// begins) names records outside those of `elements`: it begins before record 1 or ends behind
// the last one. ConvertLayerPattern checks this before it registers a name anew.
void CheckControlRanges(std::string_view elements, std::string_view control,
                        const std::string& elements_path, const std::string& control_path);

// The new contents of "KSPAT.DAT" and "KSPCNTL.DAT" with the pattern inserted under `number`:
// the patterns numbered from `number` up move one control slot on and their element records
// move on by the size of the new pattern, whose records take their place. A pattern that must
// move and whose range is not records of "KSPAT.DAT" (it ends before it begins, begins before
// record 1 or ends behind the last record), or would move past the last record number a
// control record holds, throws ConversionError naming its control record; "KSPAT.DAT" thus
// grows by the new pattern's records at most.
struct PatternInsertion {
  std::string elements;
  std::string control;
};
PatternInsertion InsertPattern(std::string elements, std::string control, std::int16_t number,
                               const std::vector<PatternElementRecord>& pattern,
                               const std::string& elements_path, const std::string& control_path);

}  // namespace v4
