#include "app/window/settings_location.hpp"

#include <QDir>
#include <QFile>
#include <QString>

#include "io/errors.hpp"

namespace v4::window {

std::string SettingsDirectory(FileSystem& fs) {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
  const std::string directory = QFile::encodeName(base + "/v4convert").toStdString();
  try {
    if (!fs.IsDirectory(directory)) fs.CreateDirectories(directory);
  } catch (const ConversionError&) {
    // Left to the settings read, which then finds no setting.
  }
  return directory;
}

}  // namespace v4::window
