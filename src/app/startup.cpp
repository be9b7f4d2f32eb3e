#include "app/startup.hpp"

#include "app/pattern_dir_lock.hpp"
#include "io/errors.hpp"
#include "io/settings_file.hpp"
#include "pattern/recovery.hpp"
#include "tables/load_tables.hpp"

namespace v4 {
namespace {

// Each start-up load is a unit of its own: a failure ends that load and start-up goes on.
template <typename Load>
void Absorbing(Load load) {
  try {
    load();
  } catch (const ConversionError&) {
  }
}

}  // namespace

StartupResult StartUp(ConversionState& state, RunObserver& observer) {
  Absorbing([&] {
    state.newPatternDir = ReadPatternDirSetting(state.fs, state.settingsDir, "Patdat32.ini");
  });
  if (state.newPatternDir.empty()) return StartupResult::kNoNewPatternDir;
  // No other conversion may change the shared files while they are settled and read.
  HoldPatternDir(state, observer, false);
  // An unfinished change of the shared reference files must be settled before they are read.
  RecoverSharedFiles(state);
  Absorbing([&] { state.ksTable = LoadPatternTable(state.fs, state.newPatternDir); });
  Absorbing([&] { ReadOldPatternDir(state); });
  state.dictionaries = LoadDictionaries(state.fs, state.newPatternDir, state.oldPatternDir);
  return StartupResult::kReady;
}

StartupResult StartUp(ConversionState& state) {
  RunObserver waiting_silently;
  PatternDirRelease release(state);
  return StartUp(state, waiting_silently);
}

bool IsUsableDrive(FileSystem& fs, const std::string& root) {
  return !root.empty() && fs.IsReadableDirectory(root);
}

}  // namespace v4
