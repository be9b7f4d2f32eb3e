#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/file_system.hpp"
#include "io/forwarding_file_system.hpp"

namespace v4::test {

// The real file system without its syncs and drive syncs: what the runs write is the same, and
// they take a fraction of the time. The crash and power-cut tests look after durability.
class WithoutSyncs final : public ForwardingFileSystem {
 public:
  WithoutSyncs() : ForwardingFileSystem(SystemFileSystem()) {}
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override {
    return std::make_unique<Output>(inner().OpenWrite(path, mode));
  }
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path,
                                               std::int64_t keep) override {
    return std::make_unique<Output>(inner().OpenWriteKeeping(path, keep));
  }
  void SyncDirectory(const std::string&) override {}
  void SyncFileSystemOf(const std::string&) override {}

 private:
  class Output final : public ForwardingOutputFile {
   public:
    using ForwardingOutputFile::ForwardingOutputFile;
    void Sync() override {}
  };
};

}  // namespace v4::test
