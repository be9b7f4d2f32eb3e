#include "app/window/settings_location.hpp"

#include "app/settings_location.hpp"
#include "io/errors.hpp"

namespace v4::window {

std::string SettingsDirectory(FileSystem& fs) {
  const std::string directory = DefaultSettingsDirectory();
  try {
    if (!fs.IsDirectory(directory)) fs.CreateDirectories(directory);
  } catch (const ConversionError&) {
    // Left to the settings read, which then finds no setting.
  }
  return directory;
}

}  // namespace v4::window
