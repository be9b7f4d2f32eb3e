#include "io/folder_listing_cache.hpp"

#include <algorithm>

#include "io/file_names.hpp"

namespace v4 {
namespace {

// A run works in the folders of the data sets under way (one per job), the two pattern-data
// directories and the settings folder; a few more listings cost little and never grow with
// the drive.
constexpr std::size_t kCapacity = 24;

std::vector<DirectoryEntry>::iterator Position(std::vector<DirectoryEntry>& entries,
                                               const std::string& name) {
  return std::lower_bound(
      entries.begin(), entries.end(), name,
      [](const DirectoryEntry& entry, const std::string& wanted) { return entry.name < wanted; });
}

const DirectoryEntry* Listed(std::vector<DirectoryEntry>& entries, const std::string& name) {
  auto found = Position(entries, name);
  return found != entries.end() && found->name == name ? &*found : nullptr;
}

void Put(std::vector<DirectoryEntry>& entries, const std::string& name, EntryKind kind) {
  auto found = Position(entries, name);
  if (found != entries.end() && found->name == name) {
    found->kind = kind;
  } else {
    entries.insert(found, DirectoryEntry{name, kind});
  }
}

void Erase(std::vector<DirectoryEntry>& entries, const std::string& name) {
  auto found = Position(entries, name);
  if (found != entries.end() && found->name == name) entries.erase(found);
}

}  // namespace

void FolderListingCache::Keep(bool keep) {
  keep_ = keep;
  if (!keep) {
    std::lock_guard lock(mutex_);
    listings_.clear();
  }
}

void FolderListingCache::Forget(const std::string& directory) {
  std::optional<FileStamp> stamp = inner().StampOf(directory);
  std::lock_guard lock(mutex_);
  Drop(directory);
  if (stamp) {
    std::erase_if(listings_, [&](const Listing& other) {
      return other.stamp.device == stamp->device && other.stamp.inode == stamp->inode;
    });
  }
}

FolderListingCache::Listing* FolderListingCache::Find(const std::string& directory) {
  for (Listing& listing : listings_) {
    if (listing.directory == directory) return &listing;
  }
  return nullptr;
}

void FolderListingCache::Drop(const std::string& directory) {
  std::erase_if(listings_, [&](const Listing& listing) { return listing.directory == directory; });
}

bool FolderListingCache::IsCurrent(const std::string& directory) {
  {
    std::lock_guard lock(mutex_);
    if (Find(directory) == nullptr) return false;
  }
  std::optional<FileStamp> stamp = inner().StampOf(directory);
  std::lock_guard lock(mutex_);
  Listing* listing = Find(directory);
  if (listing == nullptr) return false;
  if (!stamp || *stamp != listing->stamp) {
    Drop(directory);
    return false;
  }
  return true;
}

void FolderListingCache::Settle(const std::string& directory, const std::optional<FileStamp>& stamp,
                                bool applied) {
  if (!stamp) {
    Drop(directory);
    return;
  }
  std::erase_if(listings_, [&](const Listing& other) {
    return other.directory != directory && other.stamp.device == stamp->device &&
           other.stamp.inode == stamp->inode;
  });
  if (Listing* listing = Find(directory)) {
    if (applied) {
      listing->stamp = *stamp;
    } else {
      Drop(directory);
    }
  }
}

std::vector<DirectoryEntry> FolderListingCache::List(const std::string& directory) {
  if (!keep_) return inner().List(directory);
  // The stamp is taken before the listing: a change in between gives the folder a newer stamp
  // than the one kept, so it is listed again next time.
  std::optional<FileStamp> stamp = inner().StampOf(directory);
  if (!stamp) {
    {
      std::lock_guard lock(mutex_);
      Drop(directory);
    }
    return inner().List(directory);
  }
  {
    std::lock_guard lock(mutex_);
    Listing* listing = Find(directory);
    if (listing != nullptr && listing->stamp == *stamp) {
      listing->lastUse = ++uses_;
      return listing->entries;
    }
  }
  std::vector<DirectoryEntry> entries = inner().List(directory);
  std::lock_guard lock(mutex_);
  Listing* listing = Find(directory);
  if (listing == nullptr) {
    if (listings_.size() >= kCapacity) {
      listings_.erase(std::min_element(
          listings_.begin(), listings_.end(),
          [](const Listing& a, const Listing& b) { return a.lastUse < b.lastUse; }));
    }
    listings_.push_back(Listing{directory, *stamp, {}, 0});
    listing = &listings_.back();
  }
  listing->stamp = *stamp;
  listing->entries = entries;
  listing->lastUse = ++uses_;
  return entries;
}

template <typename Change>
decltype(auto) FolderListingCache::DroppingOnFailure(
    std::initializer_list<std::string_view> directories, Change change) {
  try {
    return change();
  } catch (...) {
    std::lock_guard lock(mutex_);
    for (std::string_view directory : directories) Drop(std::string(directory));
    throw;
  }
}

void FolderListingCache::SettleEntry(const PathParts& parts, bool kept, bool created) {
  std::optional<FileStamp> stamp = inner().StampOf(parts.directory);
  std::lock_guard lock(mutex_);
  Listing* listing = kept ? Find(parts.directory) : nullptr;
  if (listing != nullptr) {
    if (created) {
      Put(listing->entries, parts.name, EntryKind::kFile);
    } else {
      Erase(listing->entries, parts.name);
    }
  }
  Settle(parts.directory, stamp, listing != nullptr);
}

template <typename Open>
std::unique_ptr<OutputFile> FolderListingCache::Opening(const std::string& path, Open open) {
  const PathParts parts = SplitPath(path);
  bool listed = false;
  {
    std::lock_guard lock(mutex_);
    if (Listing* listing = Find(parts.directory)) {
      const DirectoryEntry* entry = Listed(listing->entries, parts.name);
      listed = entry != nullptr && entry->kind == EntryKind::kFile;
    }
  }
  // Opening a name that is listed as a file changes no entry of the folder.
  if (listed) return open();
  const bool kept = IsCurrent(parts.directory);
  std::unique_ptr<OutputFile> file = DroppingOnFailure({parts.directory}, open);
  SettleEntry(parts, kept, true);
  return file;
}

std::unique_ptr<OutputFile> FolderListingCache::OpenWrite(const std::string& path, WriteMode mode) {
  if (!keep_) return inner().OpenWrite(path, mode);
  return Opening(path, [&] { return inner().OpenWrite(path, mode); });
}

std::unique_ptr<OutputFile> FolderListingCache::OpenWriteKeeping(const std::string& path,
                                                                 std::int64_t keep) {
  if (!keep_) return inner().OpenWriteKeeping(path, keep);
  return Opening(path, [&] { return inner().OpenWriteKeeping(path, keep); });
}

void FolderListingCache::Rename(const std::string& from, const std::string& to) {
  if (!keep_) return inner().Rename(from, to);
  const PathParts source = SplitPath(from);
  const PathParts target = SplitPath(to);
  const bool same_folder = source.directory == target.directory;
  const bool source_kept = IsCurrent(source.directory);
  const bool target_kept = same_folder ? source_kept : IsCurrent(target.directory);
  DroppingOnFailure({source.directory, target.directory}, [&] { inner().Rename(from, to); });
  std::optional<FileStamp> source_stamp = inner().StampOf(source.directory);
  std::optional<FileStamp> target_stamp =
      same_folder ? source_stamp : inner().StampOf(target.directory);
  std::lock_guard lock(mutex_);
  // What the moved entry is, is known only from its own folder's listing.
  std::optional<EntryKind> kind;
  Listing* source_listing = source_kept ? Find(source.directory) : nullptr;
  if (source_listing != nullptr) {
    if (const DirectoryEntry* entry = Listed(source_listing->entries, source.name)) {
      kind = entry->kind;
    }
    Erase(source_listing->entries, source.name);
  }
  Listing* target_listing = target_kept && kind ? Find(target.directory) : nullptr;
  if (target_listing != nullptr) Put(target_listing->entries, target.name, *kind);
  if (same_folder) {
    Settle(source.directory, source_stamp, target_listing != nullptr);
  } else {
    Settle(source.directory, source_stamp, source_listing != nullptr);
    Settle(target.directory, target_stamp, target_listing != nullptr);
  }
}

void FolderListingCache::Remove(const std::string& path) {
  if (!keep_) return inner().Remove(path);
  const PathParts parts = SplitPath(path);
  const bool kept = IsCurrent(parts.directory);
  DroppingOnFailure({parts.directory}, [&] { inner().Remove(path); });
  SettleEntry(parts, kept, false);
}

void FolderListingCache::CreateDirectories(const std::string& path) {
  if (!keep_) return inner().CreateDirectories(path);
  // Any folder on the way may gain an entry.
  {
    std::lock_guard lock(mutex_);
    listings_.clear();
  }
  inner().CreateDirectories(path);
  std::lock_guard lock(mutex_);
  listings_.clear();
}

}  // namespace v4
