#include "app/window/qt/settings_location.hpp"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include "io/errors.hpp"

namespace v4::window {

std::string SettingsDirectoryName() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // A relative XDG_CONFIG_HOME is to be ignored, and the toolkit does not always do so.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
  return QFile::encodeName(base + "/v4convert").toStdString();
}

std::string SettingsDirectory(FileSystem& fs) {
  const std::string directory = SettingsDirectoryName();
  try {
    if (!fs.IsDirectory(directory)) fs.CreateDirectories(directory);
  } catch (const ConversionError&) {
    // Left to the settings read, which then finds no setting.
  }
  return directory;
}

std::string WindowSettingsFile(const std::string& settings_dir) {
  return settings_dir + "/window.ini";
}

}  // namespace v4::window
