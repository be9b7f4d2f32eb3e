#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "io/file_system.hpp"

namespace v4::fuzz {

// A file system held in memory, for the fuzz targets: a fresh tree per input costs no system
// call. It behaves as the real one does where the conversion can tell: names are exact (the
// letter-case matching is the conversion's own), a file open for reading keeps its content when
// the name is replaced or deleted, an open for writing truncates, appends or cuts behind the bytes
// it keeps, a rename replaces its target in one step, and failures throw ConversionError with the
// errno the system gives. Paths are absolute; "//", ".", ".." and a trailing "/" are taken as the
// system takes them.
//
// Several threads may call it at once, as a run with its reading ahead, its flushes and its
// jobs does: one lock guards the tree and the content of every file, and each call, each read
// and each write of an open file holds it throughout, so a change is made whole before another
// call sees the tree. The files opened through it must not outlive it.
class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();

  // Test set-up, not through the seam: creates the folders on the way.
  void AddFile(const std::string& path, std::string bytes);
  void AddDirectory(const std::string& path);

  // The files and folders as they stand: path -> content; folders end with "/".
  std::map<std::string, std::string> Tree() const;
  // The content of a file; nothing when none is there. For a look once the run is done: the
  // string is not guarded after the call.
  const std::string* Content(const std::string& path) const;

  // Called with the path before every call that changes the tree (a write open, a write, a
  // sync, a close, a rename's both paths, a delete, a folder creation); it may throw to make
  // the call fail, or set `frozen` to end the process there. It is called under the tree's
  // lock, so the calls of all threads come one at a time in the order the changes are made, and
  // it must not call the file system itself. Set it before the run, not while one goes on.
  std::function<void(const std::string& path)> beforeChange;
  // A frozen tree stays as it is: every call that would change it does nothing, as after the
  // process that made the calls was killed. Reads go on. The hook may set it on any thread.
  std::atomic<bool> frozen = false;

  std::vector<DirectoryEntry> List(const std::string& directory) override;
  std::optional<std::int64_t> FileSize(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::optional<std::uint64_t> DeviceOf(const std::string& path) override;
  bool IsReadableDirectory(const std::string& path) override;
  // Every change of the tree gives every file and folder a new stamp, as a clock that ticks
  // between any two changes would.
  std::optional<FileStamp> StampOf(const std::string& path) override;
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::string ReadTail(const std::string& path, std::size_t count) override;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path, std::int64_t keep) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  void SyncDirectory(const std::string& directory) override;
  void CreateDirectories(const std::string& path) override;

 private:
  using Content_ = std::shared_ptr<std::string>;  // one per file, shared by its open handles
  friend class MemoryInputFile;
  friend class MemoryOutputFile;
  // Under the lock: false when the change is not to be made (the tree is frozen).
  bool Changing(const std::string& path);
  // Under the lock: StampOf the normal path.
  std::optional<FileStamp> StampLocked(const std::string& normal) const;
  // Under the lock.
  bool ParentExists(const std::string& path) const;
  void AddDirectoryLocked(const std::string& normal);

  // Guards everything below and the content of every file.
  mutable std::mutex mutex_;
  std::map<std::string, Content_> files_;
  std::set<std::string> directories_;
  std::int64_t changes_ = 0;
};

// `path` as the tree keys it: absolute, "." and ".." resolved, no empty step and no trailing "/".
std::string NormalPath(const std::string& path);

}  // namespace v4::fuzz
