#pragma once

#include "convert/conversion_state.hpp"

namespace v4 {

// Start-up loads of the reference tables. Each absorbs its own failure: what could not be
// loaded stays empty and start-up goes on.
void LoadNewDictionaries(ConversionState& state);  // from state.newPatternDir
void LoadOldDictionaries(ConversionState& state);  // from state.oldPatternDir
void LoadPatternTables(ConversionState& state);    // the KS table, from state.newPatternDir

}  // namespace v4
