#pragma once

#include <string>
#include <vector>

#include "io/forwarding_file_system.hpp"

namespace v4 {

// Notes which files a run writes, for the report and the summary; every call goes on to the
// file system it wraps unchanged. A file counts as written when it is opened for writing or
// another file is renamed onto it; a temporary that is renamed away or deleted again does not
// count, so a file replaced through a temporary is noted under its own name.
class RecordingFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;

  // The files written since the last call, in the order they were first written.
  std::vector<std::string> TakeWritten();

 private:
  void Note(const std::string& path);
  void Forget(const std::string& path);

  std::vector<std::string> written_;
};

// Refuses every change, for a dry run: opening for writing, renaming, deleting and creating a
// folder throw ConversionError; reading and listing go on to the file system it wraps.
class ReadOnlyFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  void SyncDirectory(const std::string& directory) override;
  void CreateDirectories(const std::string& path) override;
};

}  // namespace v4
