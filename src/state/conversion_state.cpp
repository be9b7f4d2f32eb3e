/*
 * Finds the old pattern-data directory through its settings file, looked up on every call.
 */
#include "state/conversion_state.hpp"

#include <optional>

#include "io/settings_file.hpp"

namespace v4 {

const std::string& ReadOldPatternDir(DataSetContext& state) {
  constexpr const char* kName = "Patdat.ini";
  std::optional<std::string> existing = FindFile(state.fs, JoinPath(state.settingsDir, kName));
  if (!existing) {
    // Only this branch needs the write view, since it may create the file; an existing one is read
    // through the holder of reference files.
    state.oldPatternDir = ReadPatternDirSetting(state.sharedFiles, state.settingsDir, kName);
  } else {
    state.oldPatternDir = *state.references->Kept<std::string>(
        state.fs, *existing, "pattern-data directory setting",
        [&] { return ReadPatternDirSettingFile(state.fs, *existing); });
  }
  return state.oldPatternDir;
}

}  // namespace v4
