#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace v4::window {

// Where the folders used before are kept between starts; each platform keeps them its own way.
class FolderHistoryStore {
 public:
  virtual ~FolderHistoryStore() = default;
  // The folders as last saved, in order; none when nothing was saved or it cannot be read.
  virtual std::vector<std::string> Load() = 0;
  // Keeps `folders` in place of those saved before. A store that cannot be written keeps the
  // old ones: the history is a convenience, and a failure to keep it never stops a run.
  virtual void Save(const std::vector<std::string>& folders) = 0;
};

// The folders that runs were started on, most recent first, so that the drive list offers them
// again and preselects the last one at the next start.
class FolderHistory {
 public:
  // How many folders are kept; older ones fall off the end.
  static constexpr std::size_t kKept = 10;

  explicit FolderHistory(FolderHistoryStore& store) : store_(store) {}

  // The folders kept, most recent first, exactly as they were given to Use(); each once, none
  // empty.
  std::vector<std::string> Folders() const;

  // Puts `folder` first.
  void Use(const std::string& folder);

 private:
  FolderHistoryStore& store_;
};

}  // namespace v4::window
