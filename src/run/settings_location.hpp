#pragma once

#include <string>
#include <string_view>

namespace v4 {

// The folder that holds "Patdat32.ini" and "Patdat.ini" unless the user names another, the
// same for the window and the command line: `xdg_config_home` + "/v4convert" when that is an
// absolute path, else `home` + "/.config/v4convert".
std::string SettingsDirectoryFor(std::string_view xdg_config_home, std::string_view home);

// The same from this process's environment ($XDG_CONFIG_HOME, the home folder).
std::string DefaultSettingsDirectory();

}  // namespace v4
