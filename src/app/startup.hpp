#pragma once

#include <string>

#include "app/conversion_run.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

enum class StartupResult {
  kReady,
  kNoNewPatternDir,  // "Patdat32.ini" names no directory: the program refuses to start
};

// Start-up: reads both settings files of state.settingsDir and loads the reference tables.
// Every load absorbs its own failure; only a missing new-directory setting stops here. Before
// the shared files are settled and read, it takes the run's hold on the pattern directory
// (HoldPatternDir; `observer` decides whether to wait for another conversion) and keeps it for
// the ConversionRun that follows.
StartupResult StartUp(ConversionState& state, RunObserver& observer);

// Start-up ahead of a run that comes later (the window): it waits silently for another
// conversion and gives the hold up again at its end; each ConversionRun takes it anew.
StartupResult StartUp(ConversionState& state);

// The drive check: true when `root` is a folder that can be read.
bool IsUsableDrive(FileSystem& fs, const std::string& root);

}  // namespace v4
