#include "io/read_ahead.hpp"

#include <optional>
#include <utility>

#include "io/file_names.hpp"

namespace v4 {
void ReadAhead::Keep(const std::string& path, std::string bytes, const FileStamp& stamp) {
  const PathParts parts = SplitPath(path);
  std::lock_guard lock(mutex_);
  Kept& kept = kept_[parts.directory][parts.name];
  keptBytes_ = keptBytes_ - kept.bytes.size() + bytes.size();
  kept = Kept{std::move(bytes), stamp};
}

void ReadAhead::Discard(const std::string& directory) {
  std::lock_guard lock(mutex_);
  auto folder = kept_.find(directory);
  if (folder == kept_.end()) return;
  for (const auto& [name, kept] : folder->second) keptBytes_ -= kept.bytes.size();
  kept_.erase(folder);
}

void ReadAhead::DiscardAll() {
  std::lock_guard lock(mutex_);
  kept_.clear();
  keptBytes_ = 0;
}

std::size_t ReadAhead::KeptBytes() {
  std::lock_guard lock(mutex_);
  return keptBytes_;
}

void ReadAhead::DropName(const std::string& path) {
  const PathParts parts = SplitPath(path);
  std::lock_guard lock(mutex_);
  auto folder = kept_.find(parts.directory);
  if (folder == kept_.end()) return;
  std::erase_if(folder->second, [&](const auto& kept) {
    if (!EqualsIgnoringAsciiCase(kept.first, parts.name)) return false;
    keptBytes_ -= kept.second.bytes.size();
    return true;
  });
}

std::unique_ptr<InputFile> ReadAhead::OpenRead(const std::string& path) {
  std::optional<Kept> taken;
  {
    const PathParts parts = SplitPath(path);
    std::lock_guard lock(mutex_);
    auto folder = kept_.find(parts.directory);
    if (folder != kept_.end()) {
      auto kept = folder->second.find(parts.name);
      if (kept != folder->second.end()) {
        taken = std::move(kept->second);
        keptBytes_ -= taken->bytes.size();
        folder->second.erase(kept);
      }
    }
  }
  // The file as it is now against the file read ahead, outside the lock.
  if (taken && inner().StampOf(path) == taken->stamp) {
    return InputFromBytes(std::move(taken->bytes), taken->stamp);
  }
  return inner().OpenRead(path);
}

std::unique_ptr<OutputFile> ReadAhead::OpenWrite(const std::string& path, WriteMode mode) {
  DropName(path);
  return inner().OpenWrite(path, mode);
}

std::unique_ptr<OutputFile> ReadAhead::OpenWriteKeeping(const std::string& path,
                                                        std::int64_t keep) {
  DropName(path);
  return inner().OpenWriteKeeping(path, keep);
}

void ReadAhead::Rename(const std::string& from, const std::string& to) {
  DropName(from);
  DropName(to);
  inner().Rename(from, to);
}

void ReadAhead::Remove(const std::string& path) {
  DropName(path);
  inner().Remove(path);
}

}  // namespace v4
