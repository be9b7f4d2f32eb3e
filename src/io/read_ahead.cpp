/*
 * Answers reads from bytes handed over beforehand and forwards the remaining work to inner(). Keep
 * stores a file's bytes with its stamp under folder and name; OpenRead takes that entry out and
 * uses it only if the file's stamp still matches. Writes, renames and removals drop the entries
 * for the names they touch before they reach inner().
 */
#include "io/read_ahead.hpp"

#include <functional>
#include <optional>
#include <utility>

#include "io/file_names.hpp"

namespace v4 {

ReadAhead::Shard& ReadAhead::ShardOf(std::string_view directory) {
  // The hash depends on the folder alone, so a folder's files share one shard and Discard needs
  // only one lock.
  return shards_[std::hash<std::string_view>{}(directory) % kShards];
}

void ReadAhead::Keep(const std::string& path, std::string bytes, const FileStamp& stamp) {
  const PathParts parts = SplitPath(path);
  Shard& shard = ShardOf(parts.directory);
  std::lock_guard lock(shard.mutex);
  // A new name gets an empty entry here, so the subtraction below takes off 0. Replacing 100 bytes
  // with 30 when the total is 500 gives 530, then 430.
  Kept& kept = shard.kept[parts.directory][parts.name];
  keptBytes_ += bytes.size();
  keptBytes_ -= kept.bytes.size();
  kept = Kept{std::move(bytes), stamp};
}

void ReadAhead::Discard(const std::string& directory) {
  Shard& shard = ShardOf(directory);
  std::lock_guard lock(shard.mutex);
  auto folder = shard.kept.find(directory);
  if (folder == shard.kept.end()) return;
  for (const auto& [name, kept] : folder->second) keptBytes_ -= kept.bytes.size();
  shard.kept.erase(folder);
}

// Locks one shard at a time, so a Keep running alongside can refill a shard already cleared.
void ReadAhead::DiscardAll() {
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    for (const auto& [directory, files] : shard.kept) {
      for (const auto& [name, kept] : files) keptBytes_ -= kept.bytes.size();
    }
    shard.kept.clear();
  }
}

std::size_t ReadAhead::KeptBytes() { return keptBytes_; }

void ReadAhead::DropName(const std::string& path) {
  const PathParts parts = SplitPath(path);
  Shard& shard = ShardOf(parts.directory);
  std::lock_guard lock(shard.mutex);
  auto folder = shard.kept.find(parts.directory);
  if (folder == shard.kept.end()) return;
  // Names differing only in ASCII case go too, which takes a scan of the folder instead of a
  // lookup.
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
    Shard& shard = ShardOf(parts.directory);
    std::lock_guard lock(shard.mutex);
    auto folder = shard.kept.find(parts.directory);
    if (folder != shard.kept.end()) {
      auto kept = folder->second.find(parts.name);
      if (kept != folder->second.end()) {
        // An entry serves one read at most: it leaves the map even if its stamp proves stale
        // below.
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
  // The target's old bytes must go as well, since the name will stand for another file.
  DropName(to);
  inner().Rename(from, to);
}

void ReadAhead::Remove(const std::string& path) {
  DropName(path);
  inner().Remove(path);
}

}  // namespace v4
