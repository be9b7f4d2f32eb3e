#pragma once

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "io/forwarding_file_system.hpp"

namespace v4 {

// Notes which files a run writes, for the report and the summary: the changes its write views
// tell it (NoteChange), each with the data set it was made for; every call goes on to the file
// system it wraps unchanged. A file counts as written when it is opened for writing or another
// file is renamed onto it; a temporary that is renamed away or deleted again does not count, so
// a file replaced through a temporary is noted under its own name. Threads may use it at once:
// the changes are noted in the order they were told.
class WriteLog : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  void NoteChange(const FileChange& change) override;

  // The changes since the last call, in the order they were told.
  std::vector<FileChange> TakeChanges();

 private:
  std::mutex mutex_;
  std::vector<FileChange> changes_;
};

// The files written, each once, in the order they were first written: a list that changes are
// applied to.
class WrittenFiles {
 public:
  void Apply(const FileChange& change);
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
  // The same paths, to tell at once whether a change's file is among them.
  std::unordered_set<std::string> listed_;
};

// Refuses every change, for a dry run: opening for writing, renaming, deleting and creating a
// folder throw ConversionError; reading and listing go on to the file system it wraps.
class ReadOnlyFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path, std::int64_t keep) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  void RemoveFolder(const std::string& path) override;
  void SyncDirectory(const std::string& directory) override;
  void CreateDirectories(const std::string& path) override;
};

}  // namespace v4
