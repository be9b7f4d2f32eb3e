#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_names.hpp"
#include "io/forwarding_file_system.hpp"

namespace v4 {

// Keeps the listings of the folders a run works in, so that matching a name without regard to
// letter case (which takes a listing of the folder) does not list the folder again for every
// open, create and probe. A kept listing answers List exactly as the folder would:
//
// - the run's own creates (OpenWrite of a name not listed), renames and deletes through this
//   file system are applied to it as they succeed, in byte order of the names;
// - before a kept listing is used, the folder's stamp is compared with the stamp taken with
//   it, and any difference (someone else added, removed or renamed an entry, or the folder was
//   replaced) drops it, so the folder is listed anew;
// - a change that fails, a folder created, or a file system that gives no stamps keeps
//   nothing for that folder.
//
// A folder's stamp has the resolution of the file system's clock: a change made by someone
// else within the same clock tick as the run's own last change to that folder is not seen
// until the listing is next dropped. The run therefore drops a data set's listings when it
// begins the data set (Forget), so no listing of a data-set folder outlives its conversion.
//
// Several threads of a run may call it at once (see FileSystem). The listings are kept in
// shards, each with its own lock, its own listings and pins; a folder's shard is chosen by its
// path as spelled, so threads working in folders of their own seldom wait for each other. No
// lock is ever held during a call to the file system behind it. A listing is taken with a stamp
// from before it was read, so one made while another thread changes the folder is at worst
// listed again; a listing read while a change of the run's own in the folder is settled is not
// kept, so that the listing from before the change is not taken as current in the round.
//
// The same folder may be named by several spellings of its path ("/a/set", "/a//set",
// "/a/set/."), which can fall in different shards. At most one listing of a folder (its device
// and inode) is kept in the whole cache: a registry, with a lock of its own, tells which
// spelling holds it. A listing taken through another spelling while one is held answers that
// use and is not kept, so that spelling is listed at each use until the holder goes. A change
// of the run's own through a spelling that holds no listing therefore drops the one kept under
// another (found through the registry), and so does Forget; a change through the holder leaves
// no other listing to drop. A listing is registered as it is kept and unregistered as it goes
// (dropped, evicted, cleared); one whose folder turns out to be another (replaced) is dropped.
// Locks are taken in one order: a shard's, then the registry's; a rename between folders of two
// shards takes both shards' locks, the one earlier in the table first, so that no one sees the
// moved entry in neither folder.
//
// A folder can be pinned (Pin, Unpin) while the steps that convert a data set's own files
// work in it, from the one thread that converts the data set. Its listing is compared with the
// folder's stamp once, when the pin begins (or taken then at its first use), and is then taken
// as current without comparing stamps; the run's own changes are applied to it without taking
// the folder's stamp after each. That promises no less than the comparisons do for a data-set
// folder, which see a change of someone else's only when it falls in a clock tick of its own
// and not between the check before one of the run's changes and the stamp taken after it: what
// is promised is that no listing of a data-set folder outlives the conversion of its data set.
// A listing to which a change was applied while pinned is dropped on Unpin, as its stamp is not
// known, so the folder is listed anew when it is next used.
//
// Once a run begins rounds (NextRound, which it calls as it begins each data set), a listing
// that was compared with its folder's stamp in the current round is taken as current for the
// rest of the round by List and ListMatching: a folder the run does not pin is compared at
// most once per data set when it is only looked at, not at every use. Someone else's change is
// then seen from the next data set on. A change of the run's own still compares first, as the
// stamp taken after it would hide a change of someone else's made before it. Without rounds
// every use compares.
//
// It keeps nothing until Enable(true): outside a run every call goes straight through.
class FolderListingCache final : public ForwardingFileSystem {
 public:
  explicit FolderListingCache(FileSystem& inner) : ForwardingFileSystem(inner) {}

  // Starts or ends keeping listings; ending drops what is kept.
  void Enable(bool on);
  // Drops the listing of `directory` (every spelling of its path that names the same folder).
  void Forget(const std::string& directory);
  // Pins the folder `directory` (this spelling of its path) until Unpin (see above).
  void Pin(const std::string& directory);
  void Unpin(const std::string& directory);
  // Begins the next round of comparisons (see above).
  void NextRound();

  std::vector<DirectoryEntry> List(const std::string& directory) override;
  std::vector<DirectoryEntry> ListMatching(const std::string& directory,
                                           std::string_view name) override;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path, std::int64_t keep) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  void CreateDirectories(const std::string& path) override;

 private:
  struct Listing {
    std::string directory;
    FileStamp stamp;
    std::vector<DirectoryEntry> entries;
    std::uint64_t lastUse = 0;
    // False once a change was applied while the folder was pinned: the stamp is the one from
    // before.
    bool stampKnown = true;
    // The round in which the stamp was last compared with the folder's (0: none).
    std::uint64_t checkedIn = 0;
  };
  using Listings = std::vector<Listing>;

  // A listing being read from the file system behind (see Shard::readings).
  struct Reading {
    std::uint64_t number = 0;
    std::string directory;
    bool changed = false;
  };

  // The listings and pins of the folders whose spellings fall in it, under its lock. Each is
  // on cache lines of its own, so that threads in different shards do not slow each other.
  struct alignas(64) Shard {
    std::mutex mutex;
    Listings listings;
    std::vector<std::string> pinned;
    std::uint64_t uses = 0;
    // The listings being read from the file system behind (UsingListing), each marked when a
    // change of the run's own in its folder is settled meanwhile: such a one is not kept.
    std::vector<Reading> readings;
    std::uint64_t lastReading = 0;
  };

  // A folder (its device and inode) and the spelling of its path whose listing is kept.
  struct Holder {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string directory;
  };

  Shard& ShardOf(const std::string& directory);

  // `use` applied to the listing of `directory` as List gives it, under its shard's lock unless
  // the listing is not kept; the listing is kept as List keeps it.
  template <typename Use>
  decltype(auto) UsingListing(const std::string& directory, Use use);

  // An open for writing through `open`, which may create the file at `path`.
  template <typename Open>
  std::unique_ptr<OutputFile> Opening(const std::string& path, Open open);

  // Runs the change `change`; when it fails, the listings of `directories` are dropped and the
  // failure goes on.
  template <typename Change>
  decltype(auto) DroppingOnFailure(std::initializer_list<std::string_view> directories,
                                   Change change);
  // After the run's own change that created (`created`) or deleted the entry `parts.name`:
  // the entry is applied to the folder's listing when it was current before the change (`kept`),
  // and the listing settled (Settle).
  void SettleEntry(const PathParts& parts, bool kept, bool created);

  // Under the shard's lock: the listing kept under the path `directory`.
  static Listing* Find(Shard& shard, const std::string& directory);
  // Under the shard's lock: the listing of `directory` when the folder is pinned and its
  // listing kept.
  static Listing* FindPinned(Shard& shard, const std::string& directory);
  // Under the shard's lock: the listing of `directory` when it is taken as current without
  // comparing stamps, as the folder is pinned or the listing was compared in this round.
  Listing* FindTrusted(Shard& shard, const std::string& directory);
  // The folder's stamp after a change of the run's own, unless it is pinned (FindPinned), when
  // none is taken: then nothing, which Settle does not take for a missing stamp.
  std::optional<FileStamp> StampAfterChange(const std::string& directory, bool& pinned);
  // Under the shard's lock: a new listing of `directory` with `stamp`, kept and registered
  // (evicting the shard's least recently used when it is full); nothing, and nothing kept,
  // when another spelling holds the folder's listing or a change of the run's own was settled
  // through another spelling since `changesElsewhere` (DropHolder).
  Listing* Keep(Shard& shard, const std::string& directory, const FileStamp& stamp,
                std::uint64_t changesElsewhere);
  // Under the shard's lock: the listing of `directory` begins to be read; ends, telling whether
  // it may be kept; a change of the run's own in `directory` (every folder of the shard when
  // null) is settled, marking the readings under way.
  static std::uint64_t BeginReading(Shard& shard, const std::string& directory);
  static bool EndReading(Shard& shard, std::uint64_t number);
  static void MarkReadings(Shard& shard, const std::string* directory);
  // Under the shard's lock: the only ways a listing goes, each unregistering it.
  void Discard(Shard& shard, Listings::iterator listing);
  void DiscardAll(Shard& shard);
  // Under the shard's lock: drops the listing kept under the path `directory`.
  void Drop(Shard& shard, const std::string& directory);
  void DropAll();
  // With no lock held: drops the listing of the folder with the identity of `folder`, under
  // whichever spelling holds it.
  void DropHolder(const FileStamp& folder);
  // Whether the listing of `directory` is kept and the folder still has its stamp; a listing
  // whose folder changed is dropped.
  bool IsCurrent(const std::string& directory);
  // Under the shard's lock, after a change of the run's own in `directory`, with the folder's
  // stamp taken after it: the listing kept under that path takes the new stamp when the change
  // was applied to it (`applied`) and the folder is the one listed, else it is dropped. Gives
  // the folder whose listing another spelling may hold, to be dropped (DropHolder) once the
  // lock is released, so that no listing of it kept under another spelling survives.
  std::optional<FileStamp> Settle(Shard& shard, const std::string& directory,
                                  const std::optional<FileStamp>& stamp, bool applied,
                                  bool pinned = false);

  std::atomic<bool> enabled_ = false;
  std::atomic<std::uint64_t> round_ = 0;
  std::array<Shard, 16> shards_;
  std::mutex registryMutex_;
  std::vector<Holder> holders_;
  // Counts the drops of DropHolder (a change through a spelling that held no listing, Forget),
  // under the registry's lock; read without it.
  std::atomic<std::uint64_t> changesElsewhere_ = 0;
};

// Pins a folder of `listings` (when there is a cache) for as long as it lives.
class PinnedFolder {
 public:
  PinnedFolder(FolderListingCache* listings, std::string directory)
      : listings_(listings), directory_(std::move(directory)) {
    if (listings_ != nullptr) listings_->Pin(directory_);
  }
  ~PinnedFolder() {
    if (listings_ != nullptr) listings_->Unpin(directory_);
  }
  PinnedFolder(const PinnedFolder&) = delete;
  PinnedFolder& operator=(const PinnedFolder&) = delete;

 private:
  FolderListingCache* listings_;
  std::string directory_;
};

}  // namespace v4
