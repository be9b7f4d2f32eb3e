#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "io/forwarding_file_system.hpp"

namespace v4 {

// Files read into memory ahead of the steps that read them, by another thread, so that the
// thread that converts a data set does not wait for the file system to open and read its
// sources. A file kept here (Keep) is kept with its stamp from the open it was read through.
// The next OpenRead of exactly its path takes it, once: when the file at the path still has
// that stamp (one StampOf), the bytes and the size read ahead are given; when someone changed
// it since, replaced it by a rename, or its stamp cannot be told, it is read from the file
// system as it is now. Then it is no longer kept. Anything the run changes through this file
// system in a folder (a write, a rename, a removal) first drops what is kept there under that
// name, letter case aside, so a step never reads what was read ahead of its own change. Every
// other call goes straight through.
//
// A change within one tick of the file system's clock that leaves the size as it was leaves
// the stamp as it was, too, and is not seen (see FileStamp).
//
// Several threads of a run may call it at once: what is kept is guarded by a lock per group of
// folders, so that threads working in different folders seldom wait for each other; no lock is
// held during a call to the file system behind it.
class ReadAhead final : public ForwardingFileSystem {
 public:
  explicit ReadAhead(FileSystem& inner) : ForwardingFileSystem(inner) {}

  // Keeps `bytes`, the whole content of the file at `path` as just read through an open that
  // told the stamp `stamp` (InputFile::Stamp), for its next read.
  void Keep(const std::string& path, std::string bytes, const FileStamp& stamp);
  // Drops what is kept for the files of `directory`, or for every file.
  void Discard(const std::string& directory);
  void DiscardAll();
  // How many bytes are kept.
  std::size_t KeptBytes();

  std::vector<DirectoryEntry> ListMatching(const std::string& directory,
                                           std::string_view name) override {
    return inner().ListMatching(directory, name);
  }
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path, std::int64_t keep) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;

 private:
  // Drops what is kept under the name of `path`, letter case aside.
  void DropName(const std::string& path);

  struct Kept {
    std::string bytes;
    FileStamp stamp;
  };
  // The files kept of the folders whose paths hash to it.
  struct Shard {
    std::mutex mutex;  // guards `kept`
    // By folder, then by name.
    std::map<std::string, std::map<std::string, Kept>, std::less<>> kept;
  };
  static constexpr std::size_t kShards = 16;

  Shard& ShardOf(std::string_view directory);

  std::array<Shard, kShards> shards_;
  std::atomic<std::size_t> keptBytes_ = 0;
};

}  // namespace v4
