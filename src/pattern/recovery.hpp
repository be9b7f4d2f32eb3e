#pragma once

#include "convert/conversion_state.hpp"

namespace v4 {

// Finishes or undoes a change of the shared reference files of state.newPatternDir that an
// earlier run left unfinished. Start-up calls it before the tables are loaded.
void RecoverSharedFiles(ConversionState& state);

}  // namespace v4
