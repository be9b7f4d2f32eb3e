#pragma once

#include <string>

#include "io/file_system.hpp"

namespace v4::window {

// The folder that holds "Patdat32.ini" and "Patdat.ini": $XDG_CONFIG_HOME/v4convert, or
// ~/.config/v4convert when XDG_CONFIG_HOME is unset, empty or not an absolute path. It is
// created when absent. A folder that cannot be created is named all the same: reading the
// settings there then finds no setting, and start-up refuses as it does for a missing one.
std::string SettingsDirectory(FileSystem& fs);

}  // namespace v4::window
