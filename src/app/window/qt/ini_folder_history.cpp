/*
 * Keeps the folder list as a QSettings array in an INI file, one entry per folder in list order.
 * Load and Save each open the file anew, so only its name is held between calls.
 */
#include "app/window/qt/ini_folder_history.hpp"

#include <QByteArray>
#include <QFile>
#include <QSettings>

namespace v4::window {
namespace {

constexpr const char* kArray = "foldersUsed";
constexpr const char* kPath = "path";

}  // namespace

IniFolderHistoryStore::IniFolderHistoryStore(std::string settings_file)
    : file_(QFile::decodeName(QByteArray::fromStdString(settings_file))) {}

std::vector<std::string> IniFolderHistoryStore::Load() {
  QSettings settings(file_, QSettings::IniFormat);
  std::vector<std::string> folders;
  // The count is 0 when the file or the array does not exist, which gives an empty list.
  const int count = settings.beginReadArray(kArray);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    // Kept as bytes, not text, so that a folder name in any encoding comes back unchanged.
    folders.push_back(settings.value(kPath).toByteArray().toStdString());
  }
  settings.endArray();
  return folders;
}

void IniFolderHistoryStore::Save(const std::vector<std::string>& folders) {
  QSettings settings(file_, QSettings::IniFormat);
  // Without this, saving two folders over five would leave the last three entries in the file.
  settings.remove(kArray);
  settings.beginWriteArray(kArray, static_cast<int>(folders.size()));
  for (std::size_t i = 0; i < folders.size(); ++i) {
    settings.setArrayIndex(static_cast<int>(i));
    settings.setValue(kPath, QByteArray::fromStdString(folders[i]));
  }
  settings.endArray();
  settings.sync();
}

}  // namespace v4::window
