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

void FolderListingCache::Enable(bool on) {
  enabled_ = on;
  if (!on) {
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

void FolderListingCache::Pin(const std::string& directory) {
  // A listing kept from before is compared with the folder once, now.
  IsCurrent(directory);
  std::lock_guard lock(mutex_);
  pinned_.push_back(directory);
}

void FolderListingCache::Unpin(const std::string& directory) {
  std::lock_guard lock(mutex_);
  auto found = std::find(pinned_.begin(), pinned_.end(), directory);
  if (found != pinned_.end()) pinned_.erase(found);
  if (std::find(pinned_.begin(), pinned_.end(), directory) != pinned_.end()) return;
  Listing* listing = Find(directory);
  if (listing != nullptr && !listing->stampKnown) Drop(directory);
}

void FolderListingCache::NextRound() {
  std::lock_guard lock(mutex_);
  ++round_;
}

FolderListingCache::Listing* FolderListingCache::FindTrusted(const std::string& directory) {
  if (Listing* pinned = FindPinned(directory)) return pinned;
  Listing* listing = Find(directory);
  return listing != nullptr && round_ != 0 && listing->stampKnown && listing->checkedIn == round_
             ? listing
             : nullptr;
}

FolderListingCache::Listing* FolderListingCache::Find(const std::string& directory) {
  for (Listing& listing : listings_) {
    if (listing.directory == directory) return &listing;
  }
  return nullptr;
}

FolderListingCache::Listing* FolderListingCache::FindPinned(const std::string& directory) {
  if (std::find(pinned_.begin(), pinned_.end(), directory) == pinned_.end()) return nullptr;
  return Find(directory);
}

std::optional<FileStamp> FolderListingCache::StampAfterChange(const std::string& directory,
                                                              bool& pinned) {
  {
    std::lock_guard lock(mutex_);
    pinned = FindPinned(directory) != nullptr;
  }
  if (pinned) return std::nullopt;
  return inner().StampOf(directory);
}

void FolderListingCache::Drop(const std::string& directory) {
  std::erase_if(listings_, [&](const Listing& listing) { return listing.directory == directory; });
}

bool FolderListingCache::IsCurrent(const std::string& directory) {
  {
    std::lock_guard lock(mutex_);
    if (Find(directory) == nullptr) return false;
    // Before a change of the run's own, a listing trusted for the round is compared still: the
    // stamp taken after the change would also cover a change of someone else's before it.
    if (FindPinned(directory) != nullptr) return true;
  }
  std::optional<FileStamp> stamp = inner().StampOf(directory);
  std::lock_guard lock(mutex_);
  Listing* listing = Find(directory);
  if (listing == nullptr) return false;
  if (!stamp || *stamp != listing->stamp) {
    Drop(directory);
    return false;
  }
  listing->checkedIn = round_;
  return true;
}

void FolderListingCache::Settle(const std::string& directory, const std::optional<FileStamp>& stamp,
                                bool applied, bool pinned) {
  if (pinned) {
    // No stamp was taken: the listing keeps the one from before, marked unknown, and the
    // folder's identity is the one it had when it was listed.
    Listing* listing = Find(directory);
    if (listing == nullptr) return;
    if (!applied) {
      Drop(directory);
      return;
    }
    listing->stampKnown = false;
    const FileStamp before = listing->stamp;
    std::erase_if(listings_, [&](const Listing& other) {
      return other.directory != directory && other.stamp.device == before.device &&
             other.stamp.inode == before.inode;
    });
    return;
  }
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

template <typename Use>
decltype(auto) FolderListingCache::UsingListing(const std::string& directory, Use use) {
  {
    std::lock_guard lock(mutex_);
    if (Listing* trusted = FindTrusted(directory)) {
      trusted->lastUse = ++uses_;
      return use(trusted->entries);
    }
  }
  // The stamp is taken before the listing: a change in between gives the folder a newer stamp
  // than the one kept, so it is listed again next time.
  std::optional<FileStamp> stamp = inner().StampOf(directory);
  if (!stamp) {
    {
      std::lock_guard lock(mutex_);
      Drop(directory);
    }
    return use(inner().List(directory));
  }
  {
    std::lock_guard lock(mutex_);
    Listing* listing = Find(directory);
    if (listing != nullptr && listing->stamp == *stamp) {
      listing->lastUse = ++uses_;
      listing->checkedIn = round_;
      return use(listing->entries);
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
  listing->stampKnown = true;
  listing->checkedIn = round_;
  listing->entries = std::move(entries);
  listing->lastUse = ++uses_;
  return use(listing->entries);
}

std::vector<DirectoryEntry> FolderListingCache::List(const std::string& directory) {
  if (!enabled_) return inner().List(directory);
  return UsingListing(directory, [](const std::vector<DirectoryEntry>& entries) {
    return std::vector<DirectoryEntry>(entries);
  });
}

std::vector<DirectoryEntry> FolderListingCache::ListMatching(const std::string& directory,
                                                             std::string_view name) {
  if (!enabled_) return inner().ListMatching(directory, name);
  return UsingListing(directory, [&](const std::vector<DirectoryEntry>& entries) {
    return MatchingEntries(entries, name);
  });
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
  bool pinned = false;
  std::optional<FileStamp> stamp = StampAfterChange(parts.directory, pinned);
  std::lock_guard lock(mutex_);
  Listing* listing = kept ? Find(parts.directory) : nullptr;
  if (listing != nullptr) {
    if (created) {
      Put(listing->entries, parts.name, EntryKind::kFile);
    } else {
      Erase(listing->entries, parts.name);
    }
  }
  Settle(parts.directory, stamp, listing != nullptr, pinned);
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
  if (!enabled_) return inner().OpenWrite(path, mode);
  return Opening(path, [&] { return inner().OpenWrite(path, mode); });
}

std::unique_ptr<OutputFile> FolderListingCache::OpenWriteKeeping(const std::string& path,
                                                                 std::int64_t keep) {
  if (!enabled_) return inner().OpenWriteKeeping(path, keep);
  return Opening(path, [&] { return inner().OpenWriteKeeping(path, keep); });
}

void FolderListingCache::Rename(const std::string& from, const std::string& to) {
  if (!enabled_) return inner().Rename(from, to);
  const PathParts source = SplitPath(from);
  const PathParts target = SplitPath(to);
  const bool same_folder = source.directory == target.directory;
  const bool source_kept = IsCurrent(source.directory);
  const bool target_kept = same_folder ? source_kept : IsCurrent(target.directory);
  DroppingOnFailure({source.directory, target.directory}, [&] { inner().Rename(from, to); });
  bool source_held = false;
  bool target_held = false;
  std::optional<FileStamp> source_stamp = StampAfterChange(source.directory, source_held);
  std::optional<FileStamp> target_stamp = source_stamp;
  if (same_folder) {
    target_held = source_held;
  } else {
    target_stamp = StampAfterChange(target.directory, target_held);
  }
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
    Settle(source.directory, source_stamp, target_listing != nullptr, source_held);
  } else {
    Settle(source.directory, source_stamp, source_listing != nullptr, source_held);
    Settle(target.directory, target_stamp, target_listing != nullptr, target_held);
  }
}

void FolderListingCache::Remove(const std::string& path) {
  if (!enabled_) return inner().Remove(path);
  const PathParts parts = SplitPath(path);
  const bool kept = IsCurrent(parts.directory);
  DroppingOnFailure({parts.directory}, [&] { inner().Remove(path); });
  SettleEntry(parts, kept, false);
}

void FolderListingCache::CreateDirectories(const std::string& path) {
  if (!enabled_) return inner().CreateDirectories(path);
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
