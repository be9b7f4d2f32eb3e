#include "io/folder_listing_cache.hpp"

#include <algorithm>
#include <functional>

#include "io/file_names.hpp"

namespace v4 {
namespace {

// A run works in the folders of the data sets under way (one per job), the two pattern-data
// directories and the settings folder, spread over the shards by their paths; a few listings
// per shard leave room for the folders that share one, and never grow with the drive.
constexpr std::size_t kListingsPerShard = 4;

bool SameFolder(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Binary search, so the entries must be sorted by name in byte order. A missing name gives the
// place where it belongs: "b" in {"a", "c"} gives "c", and a name past the last gives end(), so
// callers compare the name before using the result.
std::vector<DirectoryEntry>::iterator Position(std::vector<DirectoryEntry>& entries,
                                               const std::string& name) {
  return std::lower_bound(
      entries.begin(), entries.end(), name,
      [](const DirectoryEntry& entry, const std::string& wanted) { return entry.name < wanted; });
}

// The pointer goes into the vector and is void after the next Put or Erase.
const DirectoryEntry* Listed(std::vector<DirectoryEntry>& entries, const std::string& name) {
  auto found = Position(entries, name);
  return found != entries.end() && found->name == name ? &*found : nullptr;
}

void Put(std::vector<DirectoryEntry>& entries, const std::string& name, EntryKind kind) {
  auto found = Position(entries, name);
  if (found != entries.end() && found->name == name) {
    found->kind = kind;
  } else {
    // Inserting at the lower bound keeps the order that Position relies on.
    entries.insert(found, DirectoryEntry{name, kind});
  }
}

void Erase(std::vector<DirectoryEntry>& entries, const std::string& name) {
  auto found = Position(entries, name);
  if (found != entries.end() && found->name == name) entries.erase(found);
}

}  // namespace

FolderListingCache::Shard& FolderListingCache::ShardOf(const std::string& directory) {
  return shards_[std::hash<std::string>{}(directory) % shards_.size()];
}

void FolderListingCache::Enable(bool on) {
  enabled_ = on;
  if (!on) DropAll();
}

void FolderListingCache::Forget(const std::string& directory) {
  std::optional<FileStamp> stamp = inner().StampOf(directory);
  {
    Shard& shard = ShardOf(directory);
    std::lock_guard lock(shard.mutex);
    Drop(shard, directory);
  }
  if (stamp) DropHolder(*stamp);
}

void FolderListingCache::Pin(const std::string& directory) {
  // A listing kept from before is compared with the folder once, now.
  IsCurrent(directory);
  Shard& shard = ShardOf(directory);
  std::lock_guard lock(shard.mutex);
  shard.pinned.push_back(directory);
}

void FolderListingCache::Unpin(const std::string& directory) {
  Shard& shard = ShardOf(directory);
  std::lock_guard lock(shard.mutex);
  auto found = std::find(shard.pinned.begin(), shard.pinned.end(), directory);
  if (found != shard.pinned.end()) shard.pinned.erase(found);
  if (std::find(shard.pinned.begin(), shard.pinned.end(), directory) != shard.pinned.end()) return;
  Listing* listing = Find(shard, directory);
  if (listing != nullptr && !listing->stampKnown) Drop(shard, directory);
}

void FolderListingCache::NextRound() { ++round_; }

FolderListingCache::Listing* FolderListingCache::FindTrusted(Shard& shard,
                                                             const std::string& directory) {
  if (Listing* pinned = FindPinned(shard, directory)) return pinned;
  Listing* listing = Find(shard, directory);
  const std::uint64_t round = round_;
  return listing != nullptr && round != 0 && listing->stampKnown && listing->checkedIn == round
             ? listing
             : nullptr;
}

FolderListingCache::Listing* FolderListingCache::Find(Shard& shard, const std::string& directory) {
  for (Listing& listing : shard.listings) {
    if (listing.directory == directory) return &listing;
  }
  return nullptr;
}

FolderListingCache::Listing* FolderListingCache::FindPinned(Shard& shard,
                                                            const std::string& directory) {
  if (std::find(shard.pinned.begin(), shard.pinned.end(), directory) == shard.pinned.end()) {
    return nullptr;
  }
  return Find(shard, directory);
}

std::optional<FileStamp> FolderListingCache::StampAfterChange(const std::string& directory,
                                                              bool& pinned) {
  {
    Shard& shard = ShardOf(directory);
    std::lock_guard lock(shard.mutex);
    pinned = FindPinned(shard, directory) != nullptr;
  }
  if (pinned) return std::nullopt;
  return inner().StampOf(directory);
}

FolderListingCache::Listing* FolderListingCache::Keep(Shard& shard, const std::string& directory,
                                                      const FileStamp& stamp,
                                                      std::uint64_t changesElsewhere) {
  {
    std::lock_guard lock(registryMutex_);
    if (changesElsewhere_ != changesElsewhere) return nullptr;
    if (std::any_of(holders_.begin(), holders_.end(), [&](const Holder& holder) {
          return holder.device == stamp.device && holder.inode == stamp.inode;
        })) {
      return nullptr;
    }
    holders_.push_back(Holder{stamp.device, stamp.inode, directory});
  }
  if (shard.listings.size() >= kListingsPerShard) {
    Discard(shard, std::min_element(
                       shard.listings.begin(), shard.listings.end(),
                       [](const Listing& a, const Listing& b) { return a.lastUse < b.lastUse; }));
  }
  shard.listings.push_back(Listing{directory, stamp, {}, 0});
  return &shard.listings.back();
}

std::uint64_t FolderListingCache::BeginReading(Shard& shard, const std::string& directory) {
  shard.readings.push_back(Reading{++shard.lastReading, directory});
  return shard.lastReading;
}

bool FolderListingCache::EndReading(Shard& shard, std::uint64_t number) {
  auto found = std::find_if(shard.readings.begin(), shard.readings.end(),
                            [&](const Reading& reading) { return reading.number == number; });
  const bool unchanged = !found->changed;
  shard.readings.erase(found);
  return unchanged;
}

void FolderListingCache::MarkReadings(Shard& shard, const std::string* directory) {
  for (Reading& reading : shard.readings) {
    if (directory == nullptr || reading.directory == *directory) reading.changed = true;
  }
}

void FolderListingCache::Discard(Shard& shard, Listings::iterator listing) {
  {
    std::lock_guard lock(registryMutex_);
    std::erase_if(holders_, [&](const Holder& holder) {
      return holder.directory == listing->directory && holder.device == listing->stamp.device &&
             holder.inode == listing->stamp.inode;
    });
  }
  shard.listings.erase(listing);
}

void FolderListingCache::DiscardAll(Shard& shard) {
  while (!shard.listings.empty()) Discard(shard, shard.listings.end() - 1);
}

void FolderListingCache::Drop(Shard& shard, const std::string& directory) {
  auto found = std::find_if(shard.listings.begin(), shard.listings.end(),
                            [&](const Listing& listing) { return listing.directory == directory; });
  if (found != shard.listings.end()) Discard(shard, found);
}

void FolderListingCache::DropAll() {
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    DiscardAll(shard);
    MarkReadings(shard, nullptr);
  }
}

void FolderListingCache::DropHolder(const FileStamp& folder) {
  std::string directory;
  {
    std::lock_guard lock(registryMutex_);
    // A listing of the folder read meanwhile under another spelling is not kept (Keep).
    ++changesElsewhere_;
    auto found = std::find_if(holders_.begin(), holders_.end(), [&](const Holder& holder) {
      return holder.device == folder.device && holder.inode == folder.inode;
    });
    if (found == holders_.end()) return;
    directory = found->directory;
  }
  // The registry's lock is not held while a shard's is taken. Should the holder have changed
  // meanwhile, its listing was dropped, or taken anew, since the change that asks for the drop.
  Shard& shard = ShardOf(directory);
  std::lock_guard lock(shard.mutex);
  Listing* listing = Find(shard, directory);
  if (listing != nullptr && SameFolder(listing->stamp, folder)) Drop(shard, directory);
}

bool FolderListingCache::IsCurrent(const std::string& directory) {
  Shard& shard = ShardOf(directory);
  {
    std::lock_guard lock(shard.mutex);
    if (Find(shard, directory) == nullptr) return false;
    // Before a change of the run's own, a listing trusted for the round is compared still: the
    // stamp taken after the change would also cover a change of someone else's before it.
    if (FindPinned(shard, directory) != nullptr) return true;
  }
  std::optional<FileStamp> stamp = inner().StampOf(directory);
  std::lock_guard lock(shard.mutex);
  Listing* listing = Find(shard, directory);
  if (listing == nullptr) return false;
  if (!stamp || *stamp != listing->stamp) {
    Drop(shard, directory);
    return false;
  }
  listing->checkedIn = round_;
  return true;
}

std::optional<FileStamp> FolderListingCache::Settle(Shard& shard, const std::string& directory,
                                                    const std::optional<FileStamp>& stamp,
                                                    bool applied, bool pinned) {
  MarkReadings(shard, &directory);
  if (pinned) {
    // No stamp was taken: the listing keeps the one from before, marked unknown. It holds the
    // folder's listing, so no other spelling keeps one.
    Listing* listing = Find(shard, directory);
    if (listing == nullptr) return std::nullopt;
    if (applied) {
      listing->stampKnown = false;
    } else {
      Drop(shard, directory);
    }
    return std::nullopt;
  }
  if (!stamp) {
    Drop(shard, directory);
    return std::nullopt;
  }
  Listing* listing = Find(shard, directory);
  const bool holds = listing != nullptr && SameFolder(listing->stamp, *stamp);
  if (holds && applied) {
    listing->stamp = *stamp;
  } else if (listing != nullptr) {
    Drop(shard, directory);
  }
  if (holds) return std::nullopt;
  return stamp;
}

template <typename Use>
decltype(auto) FolderListingCache::UsingListing(const std::string& directory, Use use) {
  Shard& shard = ShardOf(directory);
  {
    std::lock_guard lock(shard.mutex);
    if (Listing* trusted = FindTrusted(shard, directory)) {
      trusted->lastUse = ++shard.uses;
      return use(trusted->entries);
    }
  }
  // The stamp is taken before the listing: a change in between gives the folder a newer stamp
  // than the one kept, so it is listed again next time.
  std::optional<FileStamp> stamp = inner().StampOf(directory);
  if (!stamp) {
    {
      std::lock_guard lock(shard.mutex);
      Drop(shard, directory);
    }
    return use(inner().List(directory));
  }
  // A change of the run's own settled from here on may not be in what is read: what is read
  // is then not kept, and a listing settled with the change is left as it is. One settled
  // before is in it, as the change was made before.
  std::uint64_t reading = 0;
  std::uint64_t changes_elsewhere = 0;
  {
    std::lock_guard lock(shard.mutex);
    Listing* listing = Find(shard, directory);
    if (listing != nullptr && listing->stamp == *stamp) {
      listing->lastUse = ++shard.uses;
      listing->checkedIn = round_;
      return use(listing->entries);
    }
    reading = BeginReading(shard, directory);
    changes_elsewhere = changesElsewhere_;
  }
  std::vector<DirectoryEntry> entries;
  try {
    entries = inner().List(directory);
  } catch (...) {
    std::lock_guard lock(shard.mutex);
    EndReading(shard, reading);
    throw;
  }
  std::unique_lock lock(shard.mutex);
  Listing* listing = nullptr;
  if (EndReading(shard, reading)) {
    listing = Find(shard, directory);
    if (listing != nullptr && !SameFolder(listing->stamp, *stamp)) {
      // Another folder under the same path: the listing of the one before goes with its holding.
      Drop(shard, directory);
      listing = nullptr;
    }
    if (listing == nullptr) listing = Keep(shard, directory, *stamp, changes_elsewhere);
  }
  if (listing == nullptr) {
    lock.unlock();
    return use(entries);
  }
  listing->stamp = *stamp;
  listing->stampKnown = true;
  listing->checkedIn = round_;
  listing->entries = std::move(entries);
  listing->lastUse = ++shard.uses;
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
    for (std::string_view spelling : directories) {
      const std::string directory(spelling);
      Shard& shard = ShardOf(directory);
      std::lock_guard lock(shard.mutex);
      Drop(shard, directory);
      MarkReadings(shard, &directory);
    }
    throw;
  }
}

void FolderListingCache::SettleEntry(const PathParts& parts, bool kept, bool created) {
  bool pinned = false;
  std::optional<FileStamp> stamp = StampAfterChange(parts.directory, pinned);
  std::optional<FileStamp> elsewhere;
  {
    Shard& shard = ShardOf(parts.directory);
    std::lock_guard lock(shard.mutex);
    Listing* listing = kept ? Find(shard, parts.directory) : nullptr;
    if (listing != nullptr) {
      if (created) {
        Put(listing->entries, parts.name, EntryKind::kFile);
      } else {
        Erase(listing->entries, parts.name);
      }
    }
    elsewhere = Settle(shard, parts.directory, stamp, listing != nullptr, pinned);
  }
  if (elsewhere) DropHolder(*elsewhere);
}

template <typename Open>
std::unique_ptr<OutputFile> FolderListingCache::Opening(const std::string& path, Open open) {
  const PathParts parts = SplitPath(path);
  bool listed = false;
  {
    Shard& shard = ShardOf(parts.directory);
    std::lock_guard lock(shard.mutex);
    if (Listing* listing = Find(shard, parts.directory)) {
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
  Shard& source_shard = ShardOf(source.directory);
  Shard& target_shard = ShardOf(target.directory);
  std::optional<FileStamp> source_elsewhere;
  std::optional<FileStamp> target_elsewhere;
  {
    // Both folders' listings change at once, so that no one finds the entry in neither; two
    // shards are locked in their order in the table (see the header).
    Shard* first = &source_shard;
    Shard* second = &target_shard;
    if (std::less<Shard*>{}(second, first)) std::swap(first, second);
    std::lock_guard lock(first->mutex);
    std::unique_lock<std::mutex> second_lock;
    if (second != first) second_lock = std::unique_lock(second->mutex);
    // What the moved entry is, is known only from its own folder's listing.
    std::optional<EntryKind> kind;
    Listing* source_listing = source_kept ? Find(source_shard, source.directory) : nullptr;
    if (source_listing != nullptr) {
      if (const DirectoryEntry* entry = Listed(source_listing->entries, source.name)) {
        kind = entry->kind;
      }
      Erase(source_listing->entries, source.name);
    }
    Listing* target_listing = target_kept && kind ? Find(target_shard, target.directory) : nullptr;
    if (target_listing != nullptr) Put(target_listing->entries, target.name, *kind);
    if (same_folder) {
      source_elsewhere = Settle(source_shard, source.directory, source_stamp,
                                target_listing != nullptr, source_held);
    } else {
      source_elsewhere = Settle(source_shard, source.directory, source_stamp,
                                source_listing != nullptr, source_held);
      target_elsewhere = Settle(target_shard, target.directory, target_stamp,
                                target_listing != nullptr, target_held);
      // Two spellings of one folder: the listing that holds it has the entry moved out and not
      // in, and goes with the locks held.
      auto drop_holding = [this](Shard& shard, const std::string& directory,
                                 const std::optional<FileStamp>& folder) {
        Listing* listing = folder ? Find(shard, directory) : nullptr;
        if (listing != nullptr && SameFolder(listing->stamp, *folder)) {
          Drop(shard, directory);
        }
      };
      drop_holding(source_shard, source.directory, target_elsewhere);
      drop_holding(target_shard, target.directory, source_elsewhere);
    }
  }
  if (source_elsewhere) DropHolder(*source_elsewhere);
  if (target_elsewhere) DropHolder(*target_elsewhere);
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
  DropAll();
  inner().CreateDirectories(path);
  DropAll();
}

}  // namespace v4
