#include "state/conversion_state.hpp"

#include "io/settings_file.hpp"

namespace v4 {

const std::string& ReadOldPatternDir(DataSetContext& state) {
  state.oldPatternDir = ReadPatternDirSetting(state.fs, state.settingsDir, "Patdat.ini");
  return state.oldPatternDir;
}

}  // namespace v4
