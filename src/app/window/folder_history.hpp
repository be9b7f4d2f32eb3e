#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <vector>

namespace v4::window {

// The folders that runs were started on, most recent first, kept in the window's own settings
// file so that the drive list offers them again and preselects the last one at the next start.
class FolderHistory {
 public:
  // How many folders are kept; older ones fall off the end.
  static constexpr std::size_t kKept = 10;

  // `settings_file` is an INI file of the toolkit's settings; it need not exist yet.
  explicit FolderHistory(std::string settings_file);

  // The folders kept, most recent first, exactly as they were given to Use().
  std::vector<std::string> Folders() const;

  // Puts `folder` first. A settings file that cannot be written keeps the old list: the
  // history is a convenience, and a failure to keep it never stops a run.
  void Use(const std::string& folder);

 private:
  QString file_;
};

}  // namespace v4::window
