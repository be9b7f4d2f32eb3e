#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v4 {

// The one seam between the conversion and the operating system: everything that opens,
// writes, renames, deletes or lists goes through a FileSystem. Tests put a decorator in front
// of the real one to make a call fail, or to end the process at the n-th change.
//
// Paths are byte strings as the operating system takes them (UTF-8 on Linux), of any length:
// the system's file system reaches a path longer than the system takes in one call by steps.
// Every failure throws ConversionError naming the operation, the path and the reason.
//
// The run writes, renames and deletes regular files only: a name held by a symbolic link, a
// FIFO, a device, a socket or a folder is refused with a failure that says so, and no call
// follows a link to write or blocks on a FIFO. Reading takes a regular file only, too.
//
// A run with several jobs calls one FileSystem from several threads at once: each data set's
// own folder from one thread at a time, the shared files of the pattern-data directory from the
// run's own thread, and the reference lists there from any. The implementation, and every
// decorator in front of it, must take such calls at once; the system's keeps no state but the
// descriptors of the claimed folders, under a lock of its own.

enum class EntryKind { kFile, kDirectory, kOther };

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;  // a symbolic link is kOther, whatever it points to
};

// What tells whether a file or folder may have changed since it was last looked at: which one
// it is, its size and when it last changed. Writing a file, or creating, renaming or deleting an
// entry of a folder, gives it another stamp (to the resolution of the system's clock); a file
// replaced by a rename is another file.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // the modification time
  std::int64_t changedNs = 0;   // the change time, where the system has one
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A file open for reading, read in chunks.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to size bytes; returns how many were read, 0 at the end.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // The file's size, examined on the open file itself (the system's file system gives what it
  // found when it checked what it had opened), so that whoever reads a file and needs its size
  // does not examine it a second time by name.
  virtual std::int64_t Size() = 0;
  // The file's stamp (FileStamp), examined on the open file itself: on Linux what was found
  // when the open was checked, on Windows what the open handle tells when asked. Whoever keeps
  // what it reads asks before reading, and can later tell whether the file at the name is still
  // the one read and unchanged; a stamp taken by name could be another file's than the one
  // opened. Nothing where it cannot be told.
  virtual std::optional<FileStamp> Stamp() { return std::nullopt; }
};

// A file open for writing. Nothing is written until Write is called; a Write that fails leaves
// none of its bytes in the file. Close reports a failure to finish the file, and the destructor
// closes silently when Close was not reached.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Makes what was written durable before a rename relies on it.
  virtual void Sync() = 0;
  // Begins writing what was written to the disk, where the file system can, without waiting for
  // it: the drive sync then has less left to do. Nothing is made durable by it, and a failure is
  // left to the sync to tell.
  virtual void BeginWriting() {}
  virtual void Close() = 0;
};

enum class WriteMode { kTruncate, kAppend };

// An exclusive advisory lock on a file, held until the handle is destroyed. The system gives it
// up by itself when the process ends, however it ends, so a killed run never leaves it held.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// What ClaimFolder found. A claim is held until `lock` is destroyed.
struct FolderClaim {
  enum class State {
    kClaimed,  // this run has the folder; `lock` holds it
    kInUse,    // another conversion has claimed it
    kGone,     // no folder is there (removed, renamed, or replaced by something else)
  };
  State state = State::kGone;
  std::unique_ptr<FileLock> lock;
};

// A file change as the run's write views tell it (NoteChange): which file, whether it now
// counts as written (opened for writing, or the target of a rename) or no longer does (deleted,
// or renamed away), and the data set it was made for, by its scan index (none for a change
// the run makes on no data set's behalf: start-up, the shared files' units).
struct FileChange {
  std::string path;
  bool written = true;
  std::optional<std::size_t> dataSet;
};

// What may be done with files without changing any: find, list, examine, read. The conversion
// steps reach the file system through this alone, and write through the write views their
// context gives them (state/write_views.hpp), so that every change they make is checked and
// told as their data set's (doc/design.md, section 7).
class FileReader {
 public:
  virtual ~FileReader() = default;

  // The entries of a folder in byte order of their names, "." and ".." left out. A folder that
  // is not there gives nothing; one that is there but cannot be listed is a failure.
  virtual std::vector<DirectoryEntry> List(const std::string& directory) = 0;
  // The entries of List(directory) whose names equal `name`, ASCII letter case aside, in the
  // same order. A file system that keeps listings answers it without copying one.
  virtual std::vector<DirectoryEntry> ListMatching(const std::string& directory,
                                                   std::string_view name);

  // The size of a regular file; nothing when no file is there. A file that is there but cannot
  // be examined is a failure.
  virtual std::optional<std::int64_t> FileSize(const std::string& path) = 0;

  virtual bool IsDirectory(const std::string& path) = 0;
  // The file system a folder lies on; nothing when no folder is there or the file system has
  // no such thing to tell. A folder that is there but cannot be examined is a failure.
  virtual std::optional<std::uint64_t> DeviceOf(const std::string& /*path*/) {
    return std::nullopt;
  }
  // True when the folder can be opened and listed.
  virtual bool IsReadableDirectory(const std::string& path) = 0;
  // True when the folder lies on a file system (a volume) mounted read-only, where nothing can
  // be written; false when it can be, or when that cannot be told.
  virtual bool IsOnReadOnlyVolume(const std::string& /*path*/) { return false; }
  // The stamp of the regular file or folder at `path` (a link is followed); nothing when there
  // is none or it cannot be told. A file system without stamps makes every cache keyed on them
  // keep nothing.
  virtual std::optional<FileStamp> StampOf(const std::string& /*path*/) { return std::nullopt; }

  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path) = 0;
  // The last `count` bytes of a file (all of it when it is shorter).
  virtual std::string ReadTail(const std::string& path, std::size_t count) = 0;
};

class FileSystem : public FileReader {
 public:
  virtual std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) = 0;
  // Opens `path` for writing behind its first `keep` bytes, which stay as they are: what
  // followed them is dropped and every write goes after them (with `keep` equal to the size this
  // is an append). An absent file is created when `keep` is 0. A file shorter than `keep` is a
  // failure naming it (ThrowShorterThanKept in io/errors.hpp), and nothing is dropped then. The
  // name is checked as OpenWrite checks it before anything is cut.
  virtual std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path,
                                                       std::int64_t keep) = 0;

  // Replaces `to` atomically when it exists.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  virtual void Remove(const std::string& path) = 0;
  // Deletes the empty folder `path`; one that is not there counts as deleted. A file system
  // that has no folders of its own to delete refuses it (the default).
  virtual void RemoveFolder(const std::string& path);
  // Makes the entries of a folder (a rename into it) durable.
  virtual void SyncDirectory(const std::string& directory) = 0;
  virtual void CreateDirectories(const std::string& path) = 0;

  // Makes everything written to the file system that holds the folder `path` durable at once:
  // the data of every file, new names and renames: the drive sync. One serves every file written
  // since the last, where a sync of each file would cost one each. A file system that keeps
  // nothing beyond the process has nothing to sync.
  virtual void SyncFileSystemOf(const std::string& /*path*/) {}
  // A write view made a change (or, for a file held in memory to be written later on another
  // thread, stands for one: see DeferredWrites) and tells whom it was for: a decorator that
  // keeps account of the files written takes it, in its order among the run's other changes.
  // Nothing is changed.
  virtual void NoteChange(const FileChange& /*change*/) {}

  // Takes an exclusive lock on the file `path`, created empty when absent; nothing when another
  // holder has it. A file system that no other process can see gives a handle that holds
  // nothing.
  virtual std::unique_ptr<FileLock> TryLockFile(const std::string& /*path*/) {
    return std::make_unique<FileLock>();
  }
  // Claims the folder `path` against every other conversion on this machine while the claim is
  // held, without adding anything to the folder. A folder that cannot be claimed for want of
  // locks on its file system is claimed all the same; one that is there but cannot be opened is
  // a failure. A file system that no other process can see claims every folder it has.
  virtual FolderClaim ClaimFolder(const std::string& path);
};

// The real file system.
FileSystem& SystemFileSystem();

}  // namespace v4
