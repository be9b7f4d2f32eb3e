#include "run/startup.hpp"

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/process.hpp"
#include "io/settings_file.hpp"
#include "pattern/recovery.hpp"
#include "run/pattern_dir_lock.hpp"
#include "tables/load_tables.hpp"

namespace v4 {
namespace {

// Each start-up load is a unit of its own: a failure ends that load, is told as a warning
// (`left`, a message saying what was left so, with "{1}" for the failure) and start-up goes on.
template <typename Load>
void Absorbing(ConversionState& state, const char* left, Load load) {
  try {
    load();
  } catch (const ConversionError& error) {
    state.warnings.push_back(Tr(left, {error.what()}));
  }
}

}  // namespace

StartupResult ReadNewPatternDir(ConversionState& state) {
  Absorbing(state, TrLater("the version-4 pattern-data directory is not set: {1}"), [&] {
    state.newPatternDir =
        ReadPatternDirSetting(state.sharedFiles, state.settingsDir, "Patdat32.ini");
  });
  if (state.newPatternDir.empty()) return StartupResult::kNoNewPatternDir;
  if (!HasNewPatternFolder(state)) return StartupResult::kNoNewPatternFolder;
  return StartupResult::kReady;
}

bool HasNewPatternFolder(ConversionState& state) {
  const std::string folder = SplitPath(state.NewPatternFile("x")).directory;
  return folder.empty() || state.fs.IsDirectory(folder);
}

std::string NewPatternFolder(const ConversionState& state) {
  const std::string folder = SplitPath(state.NewPatternFile("x")).directory;
  return AbsolutePath(folder.empty() ? std::string(".") : folder);
}

StartupResult StartUp(ConversionState& state, RunObserver& observer, StartupWrites writes) {
  const StartupResult setting = ReadNewPatternDir(state);
  if (setting != StartupResult::kReady) return setting;
  LoadReferenceTables(state, observer, writes);
  return StartupResult::kReady;
}

void LoadReferenceTables(ConversionState& state, RunObserver& observer, StartupWrites writes) {
  // No other conversion may change the shared files while they are settled and read. A dry run
  // changes nothing and leaves no lock file behind; it reads what is there.
  if (writes == StartupWrites::kAllowed) LockPatternDir(state, observer, false);
  // An unfinished change of the shared reference files must be settled before they are read.
  if (writes == StartupWrites::kAllowed) RecoverSharedFiles(state);
  Absorbing(state, TrLater("the KS pattern table was left empty: {1}"),
            [&] { state.ksTable = LoadPatternTable(state.fs, state.newPatternDir); });
  Absorbing(state, TrLater("the old pattern-data directory is not set: {1}"),
            [&] { ReadOldPatternDir(state); });
  state.dictionaries = std::make_shared<const SoilDictionaries>(
      LoadDictionaries(state.fs, state.newPatternDir, state.oldPatternDir, &state.warnings));
}

StartupResult StartUp(ConversionState& state, StartupWrites writes) {
  RunObserver waiting_silently;
  PatternDirRelease release(state);
  return StartUp(state, waiting_silently, writes);
}

bool IsUsableDrive(FileReader& fs, const std::string& root) {
  return !root.empty() && fs.IsReadableDirectory(root);
}

bool IsReadOnlyDrive(FileReader& fs, const std::string& root) {
  return !root.empty() && fs.IsOnReadOnlyVolume(root);
}

std::string ReadOnlyDriveMessage(const std::string& root) {
  return Tr("the folder \"{1}\" lies on a drive mounted read-only: nothing was converted",
            {AbsolutePath(root)});
}

std::string NoNewPatternFolderMessage(FileReader& fs, const std::string& folder) {
  // Something is there when it can be examined without following a link.
  if (fs.DeviceOf(folder)) {
    return Tr("the version-4 pattern-data directory \"{1}\" is no folder", {folder});
  }
  return Tr("the version-4 pattern-data directory \"{1}\" does not exist", {folder});
}

}  // namespace v4
