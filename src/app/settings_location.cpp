/*
 * Derives the settings folder's path from the environment, falling back on the home folder.
 */
#include "app/settings_location.hpp"

#include "io/process.hpp"

namespace v4 {

std::string SettingsDirectoryFor(std::string_view xdg_config_home, std::string_view home) {
  // A relative value counts as unset: "cfg" with home "/home/u" gives "/home/u/.config/v4convert".
  std::string base = !xdg_config_home.empty() && xdg_config_home.front() == '/'
                         ? std::string(xdg_config_home)
                         : std::string(home) + "/.config";
  return base + "/v4convert";
}

std::string DefaultSettingsDirectory() {
  return SettingsDirectoryFor(EnvironmentValue("XDG_CONFIG_HOME").value_or(""), HomeDirectory());
}

}  // namespace v4
