#pragma once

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
// Several threads of a run may call it at once (see FileSystem): the listings are shared and
// guarded by one lock, which is never held during a call to the file system behind it. A
// listing is taken with a stamp from before it was read, so one made while another thread
// changes the folder is at worst listed again.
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

  // `use` applied to the listing of `directory` as List gives it, under the lock unless the
  // folder gives no stamp; the listing is kept as List keeps it.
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

  // Under the lock: the listing kept under the path `directory`.
  Listing* Find(const std::string& directory);
  // Under the lock: the listing of `directory` when the folder is pinned and its listing kept.
  Listing* FindPinned(const std::string& directory);
  // Under the lock: the listing of `directory` when it is taken as current without comparing
  // stamps, as the folder is pinned or the listing was compared in this round.
  Listing* FindTrusted(const std::string& directory);
  // The folder's stamp after a change of the run's own, unless it is pinned (FindPinned), when none
  // is taken: then nothing, which Settle does not take for a missing stamp.
  std::optional<FileStamp> StampAfterChange(const std::string& directory, bool& pinned);
  void Drop(const std::string& directory);
  // Whether the listing of `directory` is kept and the folder still has its stamp; a listing
  // whose folder changed is dropped.
  bool IsCurrent(const std::string& directory);
  // Under the lock, after a change of the run's own in `directory`, with the folder's stamp
  // taken after it: the listing kept under that path takes the new stamp when the change was
  // applied to it (`applied`), else it is dropped; and no listing of the same folder kept under
  // another spelling of its path survives.
  void Settle(const std::string& directory, const std::optional<FileStamp>& stamp, bool applied,
              bool pinned = false);

  std::atomic<bool> enabled_ = false;
  std::mutex mutex_;
  std::uint64_t uses_ = 0;
  std::uint64_t round_ = 0;
  std::vector<Listing> listings_;
  std::vector<std::string> pinned_;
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
