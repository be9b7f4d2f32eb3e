#pragma once

#include <string>

#include "state/conversion_state.hpp"

namespace v4 {

enum class StartupResult {
  kReady,
  kNoNewPatternDir,  // "Patdat32.ini" names no directory: the program refuses to start
};

// Start-up: reads both settings files of state.settingsDir and loads the reference tables.
// Every load absorbs its own failure; only a missing new-directory setting stops here.
StartupResult StartUp(ConversionState& state);

// The drive check: true when `root` is a folder that can be read.
bool IsUsableDrive(FileSystem& fs, const std::string& root);

}  // namespace v4
