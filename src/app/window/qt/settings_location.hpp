#pragma once

#include <string>

#include "io/file_system.hpp"

namespace v4::window {

// The window's settings folder, which holds "Patdat32.ini" and "Patdat.ini": "v4convert" in the
// platform's folder for the user's configuration. On Linux that is $XDG_CONFIG_HOME/v4convert,
// or ~/.config/v4convert when XDG_CONFIG_HOME is unset, empty or not an absolute path.
std::string SettingsDirectoryName();

// SettingsDirectoryName(), created when absent. A folder that cannot be created is named all
// the same: reading the settings there then finds no setting, and start-up refuses as it does
// for a missing one.
std::string SettingsDirectory(FileSystem& fs);

// The window's own settings (the folders used before) in `settings_dir`, kept apart from the
// pattern-data settings files.
std::string WindowSettingsFile(const std::string& settings_dir);

}  // namespace v4::window
