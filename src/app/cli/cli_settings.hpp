#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace v4 {

// The settings the command line can make and show instead of a run: the folders named by
// "Patdat32.ini" (the version-4 pattern-data directory) and "Patdat.ini" (the old one).
struct SettingsRequest {
  std::string settingsDir;  // as given; empty: the settings folder the window uses too
  std::optional<std::string> newPatternDir;
  std::optional<std::string> oldPatternDir;
  std::optional<unsigned> keepRuns;  // the runs kept to be taken back
  bool show = false;
};

// Writes the settings asked for, after checking that each directory is a folder (a folder that
// lacks some of the reference files a conversion reads is set, with a warning for each), then
// shows them when asked. Gives the exit status: 0 done, 1 a settings file could not be written,
// 2 a directory that is no folder (nothing is written then).
int RunSettingsCommand(const SettingsRequest& request, std::ostream& out, std::ostream& err);

}  // namespace v4
