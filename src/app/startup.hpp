#pragma once

#include <string>

#include "app/conversion_run.hpp"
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
// new-directory setting stops here. Before the shared files are settled and read, it takes the
// run's hold on the pattern directory (HoldPatternDir; `observer` decides whether to wait for
// another conversion) and keeps it for the ConversionRun that follows. With kNone, state.fs
// must refuse every change (a settings file that cannot be left behind is no failure), and no
// hold is taken: a dry run leaves no lock file behind.
StartupResult StartUp(ConversionState& state, RunObserver& observer,
                      StartupWrites writes = StartupWrites::kAllowed);

// Start-up ahead of a run that comes later (the window): it waits silently for another
// conversion and gives the hold up again at its end; each ConversionRun takes it anew.
StartupResult StartUp(ConversionState& state, StartupWrites writes = StartupWrites::kAllowed);

// The drive check: true when `root` is a folder that can be read.
bool IsUsableDrive(FileSystem& fs, const std::string& root);

}  // namespace v4
