#pragma once

#include <string>
#include <vector>

#include "app/window/folder_history.hpp"
#include "io/file_system.hpp"

namespace v4::window::win32 {

// The folders used before, kept in "window.ini" of the settings folder (%APPDATA%\v4convert),
// beside "Patdat32.ini" and "Patdat.ini": one folder a line in a section of its own, UTF-8,
// most recent first. A folder name holds no line end on Windows, so a line is a whole folder.
//
//   [foldersUsed]
//   1=D:\現場A
//   2=C:\Users\someone
class IniFolderHistoryStore : public FolderHistoryStore {
 public:
  IniFolderHistoryStore(FileSystem& fs, std::string settings_file);

  std::vector<std::string> Load() override;
  void Save(const std::vector<std::string>& folders) override;

 private:
  FileSystem& fs_;
  std::string file_;
};

}  // namespace v4::window::win32
