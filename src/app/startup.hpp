#pragma once

#include <string>

#include "state/conversion_state.hpp"

namespace v4 {

enum class StartupResult {
  kReady,
  kNoNewPatternDir,  // "Patdat32.ini" names no directory: the program refuses to start
};

// How start-up treats the files it would change.
enum class StartupWrites {
  kAllowed,
  // A dry run: an unfinished change of the shared reference files is left as it is (the next
  // real run settles it), and an absent settings file is not left behind.
  kNone,
};

// Start-up: reads both settings files of state.settingsDir and loads the reference tables.
// Every load absorbs its own failure and tells it in state.warnings; only a missing
// new-directory setting stops here. With kNone, state.fs must refuse every change (a settings
// file that cannot be left behind is no failure).
StartupResult StartUp(ConversionState& state, StartupWrites writes = StartupWrites::kAllowed);

// The drive check: true when `root` is a folder that can be read.
bool IsUsableDrive(FileSystem& fs, const std::string& root);

}  // namespace v4
