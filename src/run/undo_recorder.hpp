#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/errors.hpp"
#include "io/forwarding_file_system.hpp"
#include "state/undo_sink.hpp"

namespace v4 {

// How a run is kept so that it can be taken back (doc/design.md, "Taking a run back"): a
// folder "V4CONVERT.UNDO/<run id>/" in the version-4 pattern-data directory holds the run's
// record "RUN.TXT" and, for each file that was there before the run changed it, a copy of the
// bytes the run changed ("<n>.OLD"); an undo keeps its own progress there in "UNDO.TXT".
inline constexpr const char* kUndoFolderName = "V4CONVERT.UNDO";
inline constexpr const char* kRunRecordFileName = "RUN.TXT";
inline constexpr const char* kUndoProgressFileName = "UNDO.TXT";
// The runs kept when the setting says nothing else.
inline constexpr unsigned kDefaultKeptRuns = 5;
// The settings file in the settings folder that holds how many runs are kept.
inline constexpr const char* kUndoSettingsFileName = "v4convert.ini";

// One file of a kept run, as its record tells it.
struct KeptFile {
  std::string path;      // full path
  bool existed = false;  // there before the run's first change of it; its copy is "<n>.OLD"
  std::size_t number = 0;
  // After the run: there, with its size and content hash, or gone; unknown for a run that was
  // cut short (ended by a kill or a power cut) before it noted them.
  bool afterKnown = false;
  bool afterExists = false;
  std::int64_t afterSize = 0;
  std::string afterHash;
};

// A kept run's record, read back.
struct KeptRunRecord {
  std::string id;
  std::string time;  // "2027-01-01 04:53:31 UTC"
  std::string root;
  std::string patternFolder;
  std::vector<KeptFile> files;  // in the order the run first changed them
  bool complete = false;        // the run noted its end
};

// Reads "RUN.TXT" of the run folder `folder` (with its separator). A line cut short at the end
// is left out; a record that is no run's record fails naming it, with RecordWithoutRun when
// it was cut short before its beginning was whole (so before the run changed anything).
class RecordWithoutRun : public ConversionError {
 public:
  using ConversionError::ConversionError;
};
// With `beginning_only`, only the lines up to the pattern folder are read (the files are left
// out): enough to tell whether the folder holds a run.
KeptRunRecord ReadRunRecord(FileSystem& fs, const std::string& folder, bool beginning_only = false);

// The content hash the record keeps of a file: 16 hex digits of FNV-1a over its bytes, read
// through `fs`; and the same of bytes in memory.
std::string FileContentHash(FileSystem& fs, const std::string& path);
std::string ContentHash(std::string_view bytes);

// A copy of the bytes a run changed of a file, as "<n>.OLD" holds it: the file had `size`
// bytes, of which the copy holds those from `from` on (the run changed none before them).
struct KeptCopy {
  std::int64_t from = 0;
  std::int64_t size = 0;
  std::string headHash;  // ContentHash of the bytes before `from`, as they were
  std::string bytes;
};
KeptCopy ReadKeptCopy(FileSystem& fs, const std::string& path);

// The kept runs' ids below the pattern-data folder `pattern_folder`, oldest first, those
// taken back left out.
std::vector<std::string> KeptRunIds(FileSystem& fs, const std::string& pattern_folder);
// The run folder of a kept run, with its separator.
std::string KeptRunFolder(const std::string& pattern_folder, const std::string& id);
// True when the undo of the run in `folder` went to its end.
bool IsTakenBack(FileSystem& fs, const std::string& folder);
// Deletes a run folder with everything in it.
void RemoveKeptRun(FileSystem& fs, const std::string& folder);
// Deletes the folders of the runs taken back and of all but the newest `keep` others.
void PruneKeptRuns(FileSystem& fs, const std::string& pattern_folder, unsigned keep);

// How many runs are kept, from "v4convert.ini" of the settings folder (a line "keep-runs=N");
// kDefaultKeptRuns without one.
unsigned ReadKeptRunsSetting(FileSystem& fs, const std::string& settings_dir);
// Writes that line; gives the file's path.
std::string WriteKeptRunsSetting(FileSystem& fs, const std::string& settings_dir, unsigned runs);

// Keeps what a run changes so that it can be taken back: every call that changes a file
// (OpenWrite, OpenWriteKeeping, Rename, Remove) is seen before it is passed on, and the first
// time a run changes a file its state before is noted — absent, or a copy of the bytes the
// change may alter, durable before the change is made. Later changes of the same file copy
// nothing more, unless one alters bytes before those copied. A temporary that the run creates
// and renames away or deletes is noted but taken back as nothing. Between runs every call goes
// straight through. Threads may call it at once.
class UndoRecorder final : public ForwardingFileSystem, public UndoSink {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  ~UndoRecorder() override;

  void RunBegins(const std::string& pattern_folder, const std::string& settings_dir,
                 const std::string& root) override;
  void RunEnds(std::vector<std::string>& warnings) override;
  // The after-states of the data set's files go to the record, and the files are forgotten, so
  // that what the recorder holds stays as small on a drive of many data sets as on one of few.
  void DataSetDone(const std::string& folder) override;

  // The last run's id ("20270101T045331.123Z-4242"); empty before the first.
  std::string runId() const;
  // Whether the last run created the file at `path` (true) or changed one that was there
  // (false); nothing for a file it did not change.
  std::optional<bool> CreatedByRun(const std::string& path) const;

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path, std::int64_t keep) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  // The record is made durable first: every file the drive sync makes durable has its line
  // in the record by then.
  void SyncFileSystemOf(const std::string& path) override;

 private:
  class HashingOutputFile;

  // What the run left of a file: known when the run's own last change tells it (a file it wrote
  // whole and closed, one it renamed away or deleted); otherwise read back at the run's end.
  struct After {
    bool known = false;
    bool exists = false;
    std::int64_t size = 0;
    std::uint64_t hash = 0;
  };

  struct Seen {
    std::size_t number = 0;
    bool existed = false;
    std::int64_t copiedFrom = 0;  // for one that existed: the first byte its copy holds
    std::int64_t size = 0;        // for one that existed: its size before
    // For one that existed: the content hash's state over its bytes before copiedFrom, as they
    // were, so that a change that keeps them is hashed on from there.
    std::uint64_t headState = 0;
    After after;
    // Counts the changes of the file, so that a writer closed after a later change of the
    // same file tells nothing of it.
    std::uint64_t changes = 0;
  };

  // The names a folder held when the run first changed something in it, ASCII letter case
  // folded; `anyName` when one of them may stand for a name it does not spell (not plain ASCII).
  struct FolderNames {
    std::vector<std::string> folded;  // sorted
    bool anyName = false;
  };
  // Whether a file at `path` may be there, by the listing of its folder: a name the listing does
  // not hold (letter case aside) was not there when it was taken, and the run has not changed
  // it since, or it would have its entry. Lists the folder on its first use.
  bool MayExist(const std::string& key);

  // Before a change of `path` that may alter its bytes from `from` on (a size or more: none;
  // below 0: from its present size, an append). Gives the file's entry, none between runs.
  // The entry stays put: the map's nodes do not move.
  Seen* BeforeChange(const std::string& path, std::int64_t from);
  // Writes the copy "<n>.OLD" of the bytes from `from` on of what was there before.
  void WriteCopy(Seen& seen, const std::string& path, std::int64_t from);
  // Writes a line to the record, after the after-lines set down; NoteLocked with recordMutex_
  // held.
  void Note(const std::string& line, bool durable);
  void NoteLocked(const std::string& line, bool durable);
  void CloseRecord();
  // A writer of a file written whole was closed having written `size` bytes hashed to `hash`.
  void WrittenWhole(const std::string& key, std::uint64_t change, std::int64_t size,
                    std::uint64_t hash);
  void EndLocked();
  // The record's line of what the run left of `seen` (the file at `key`).
  std::string AfterLine(const std::string& key, const Seen& seen);
  // The hash state and size of the first `kept` bytes of the file of `seen` as the run's own
  // changes left them, when known (never for `kept` below 0); with the lock held.
  static std::optional<std::pair<std::uint64_t, std::int64_t>> KnownHead(const Seen& seen,
                                                                         std::int64_t kept);
  // After `file` was opened to change the file of `seen` at `path` behind its first `kept`
  // bytes: the change is counted, and the file is hashed on from them when they are known.
  std::unique_ptr<OutputFile> Opened(Seen& seen, const std::string& path,
                                     std::unique_ptr<OutputFile> file, std::int64_t kept);

  // The files of the folders whose paths hash to it: a file belongs to the shard of its folder,
  // so that threads changing files in folders of their own seldom wait for each other.
  struct Shard {
    // Guards everything below and the fields of its entries.
    std::mutex mutex;
    // By the files' paths as the run named them (NativePath).
    std::unordered_map<std::string, Seen> seen;
    // The same paths by their folders, so that a data set's can be set down once it is done.
    std::unordered_map<std::string, std::vector<std::string>> byFolder;
    // The listings of the folders the run changes files in, by folder, set down with the
    // folder's files; a folder that could not be listed has none (its files are examined one
    // by one).
    std::unordered_map<std::string, std::shared_ptr<const FolderNames>> listed;
  };
  static constexpr std::size_t kShards = 16;
  // The shard of the folder `directory` (as SplitPath gives it), and of the file at `key`.
  Shard& ShardOfFolder(std::string_view directory) const;
  Shard& ShardOf(const std::string& key) const;

  // The locks, always taken in this order when more than one is held: mutex_, a shard's,
  // numberMutex_, recordMutex_.
  // Guards the run's own fields below; set before active_ and fixed while it is.
  mutable std::mutex mutex_;
  // Whether a run is being recorded: read without a lock by every change.
  std::atomic<bool> active_ = false;
  std::string id_;
  std::string folder_;  // the run's folder, with its separator
  std::string patternFolder_;
  std::string root_;
  unsigned keep_ = kDefaultKeptRuns;
  mutable std::array<Shard, kShards> shards_;
  // Guards the number of the last file noted, taken for a file as the run first changes it.
  std::mutex numberMutex_;
  std::size_t lastNumber_ = 0;
  // Guards the record and the after-lines: a new file's line is written without a shard's lock.
  std::mutex recordMutex_;
  std::unique_ptr<OutputFile> record_;
  // After-lines set down and not yet in the record: they go with its next line.
  std::string pendingAfter_;
};

}  // namespace v4
