#pragma once

#include <QString>
#include <string>
#include <vector>

#include "app/window/folder_history.hpp"

namespace v4::window {

// The folders used before, kept in the window's own settings file (an INI file of the toolkit's
// settings; it need not exist yet).
class IniFolderHistoryStore : public FolderHistoryStore {
 public:
  explicit IniFolderHistoryStore(std::string settings_file);

  std::vector<std::string> Load() override;
  void Save(const std::vector<std::string>& folders) override;

 private:
  QString file_;
};

}  // namespace v4::window
