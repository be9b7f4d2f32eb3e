/*
 * Reads the folder list afresh from the store on each call, holding no copy between calls.
 */
#include "app/window/folder_history.hpp"

#include <algorithm>

namespace v4::window {

std::vector<std::string> FolderHistory::Folders() const {
  std::vector<std::string> folders;
  for (std::string& folder : store_.Load()) {
    // The first occurrence wins, so a duplicate keeps its most recent place.
    if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end()) {
      continue;
    }
    folders.push_back(std::move(folder));
  }
  return folders;
}

void FolderHistory::Use(const std::string& folder) {
  std::vector<std::string> folders = Folders();
  // Erasing first moves a known folder: using B on A, B saves B, A.
  folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
  folders.insert(folders.begin(), folder);
  if (folders.size() > kKept) folders.resize(kKept);
  store_.Save(folders);
}

}  // namespace v4::window
