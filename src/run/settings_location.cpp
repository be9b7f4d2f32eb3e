/*
 * Composes the settings folder's path purely as text; nothing here checks that the folder exists
 * or creates it.
 */
#include "run/settings_location.hpp"

#include "io/process.hpp"

namespace v4 {

std::string SettingsDirectoryFor(std::string_view xdg_config_home, std::string_view home) {
  // The empty test must come first, since front() on an empty view is undefined; a relative "conf"
  // with home "/u" gives "/u/.config".
  std::string base = !xdg_config_home.empty() && xdg_config_home.front() == '/'
                         ? std::string(xdg_config_home)
                         : std::string(home) + "/.config";
  return base + "/v4convert";
}

std::string DefaultSettingsDirectory() {
#ifdef _WIN32
  // %APPDATA%\v4convert, as the window's settings location gives it on Windows.
  std::string base = EnvironmentValue("APPDATA").value_or("");
  // An unset and an empty APPDATA both arrive here as "".
  if (base.empty()) base = EnvironmentValue("USERPROFILE").value_or("") + "\\AppData\\Roaming";
  return base + "\\v4convert";
#else
  return SettingsDirectoryFor(EnvironmentValue("XDG_CONFIG_HOME").value_or(""), HomeDirectory());
#endif
}

}  // namespace v4
