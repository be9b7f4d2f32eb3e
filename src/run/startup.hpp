#pragma once

#include <string>

#include "run/conversion_run.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

enum class StartupResult {
  kReady,
  kNoNewPatternDir,  // "Patdat32.ini" names no directory: the program refuses to start
  // It names one that does not exist, or something that is no folder: refused as well, since
  // every data set's conversion would fail there after its first file is written.
  kNoNewPatternFolder,
};

// How start-up treats the files it would change.
enum class StartupWrites {
  kAllowed,
  // A dry run: an unfinished change of the shared reference files is left as it is (the next
  // real run settles it), and an absent settings file is not left behind.
  kNone,
};

// The first part of start-up, which changes nothing but an absent "Patdat32.ini", left behind
// empty (see ReadPatternDirSetting): reads the new pattern-data directory's setting into
// state.newPatternDir and checks that it names a folder. Gives kReady when it does.
StartupResult ReadNewPatternDir(ConversionState& state);

// The folder in which the new pattern-data directory's files lie, as a full path (messages name
// it so). The setting is a prefix of those files' names taken as it stands, so a relative one
// is relative to the working folder, as the program has always read it.
std::string NewPatternFolder(const ConversionState& state);
// True when that folder is there (a bare prefix names files in the working folder, which is).
bool HasNewPatternFolder(ConversionState& state);

// Start-up: reads both settings files of state.settingsDir and loads the reference tables.
// Every load absorbs its own failure and tells it in state.warnings; only a missing
// new-directory setting stops here. Before the shared files are settled and read, it takes the
// run's hold on the pattern directory (LockPatternDir; `observer` decides whether to wait for
// another conversion) and keeps it for the ConversionRun that follows. With kNone, state.fs
// must refuse every change (a settings file that cannot be left behind is no failure), and no
// hold is taken: a dry run leaves no lock file behind. Without a usable setting
// (ReadNewPatternDir) it stops before anything else and gives why.
StartupResult StartUp(ConversionState& state, RunObserver& observer,
                      StartupWrites writes = StartupWrites::kAllowed);

// The rest of start-up, after ReadNewPatternDir gave kReady: the hold, the shared files settled
// and the reference tables loaded, as StartUp does them.
void LoadReferenceTables(ConversionState& state, RunObserver& observer,
                         StartupWrites writes = StartupWrites::kAllowed);

// Start-up ahead of a run that comes later (the window): it waits silently for another
// conversion and gives the hold up again at its end; each ConversionRun takes it anew.
StartupResult StartUp(ConversionState& state, StartupWrites writes = StartupWrites::kAllowed);

// The drive check: true when `root` is a folder that can be read.
bool IsUsableDrive(FileReader& fs, const std::string& root);

// True when `root` lies on a file system mounted read-only: the run would change the shared
// files of the pattern-data directory for data sets whose own files cannot be written, so it
// is refused before anything is written.
bool IsReadOnlyDrive(FileReader& fs, const std::string& root);

// The refusals' texts, in the user's language (UTF-8), each naming the full path: `root` on a
// read-only file system; `folder` (NewPatternFolder) not there, or no folder.
std::string ReadOnlyDriveMessage(const std::string& root);
std::string NoNewPatternFolderMessage(FileReader& fs, const std::string& folder);

}  // namespace v4
