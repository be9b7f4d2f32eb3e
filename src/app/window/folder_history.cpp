/*
 * Keeps recently used folders as an array in an INI file. The object holds only the file name, so
 * recording a folder reads the stored list, reorders it and rewrites it whole.
 */
#include "app/window/folder_history.hpp"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <algorithm>

namespace v4::window {
namespace {

constexpr const char* kArray = "foldersUsed";
constexpr const char* kPath = "path";

}  // namespace

FolderHistory::FolderHistory(std::string settings_file)
    : file_(QFile::decodeName(QByteArray::fromStdString(settings_file))) {}

std::vector<std::string> FolderHistory::Folders() const {
  QSettings settings(file_, QSettings::IniFormat);
  std::vector<std::string> folders;
  const int count = settings.beginReadArray(kArray);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    // Kept as bytes, not text, so that a folder name in any encoding comes back unchanged.
    const std::string folder = settings.value(kPath).toByteArray().toStdString();
    // A missing path reads as empty and is skipped; a repeat keeps its first, most recent place.
    if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end()) {
      continue;
    }
    folders.push_back(folder);
  }
  settings.endArray();
  return folders;
}

void FolderHistory::Use(const std::string& folder) {
  std::vector<std::string> folders = Folders();
  // A known folder moves rather than repeats: using C on A, B, C gives C, A, B.
  folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
  folders.insert(folders.begin(), folder);
  if (folders.size() > kKept) folders.resize(kKept);

  QSettings settings(file_, QSettings::IniFormat);
  // Otherwise a list shorter than the stored array would leave old entries in the file.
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
