#pragma once

#include "state/conversion_state.hpp"

namespace v4 {

// The old title files of state.dataSetDir into state.titleItems.
void ReadOldTitleSheet(ConversionState& state);
// "titl01.txt", "titl02.txt" and "titl03.txt" of state.dataSetDir from state.titleItems.
void WriteNewTitleSheet(ConversionState& state);

}  // namespace v4
