#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "io/forwarding_file_system.hpp"

namespace v4::test {

// Calls `before_change` with the path before every call that changes a file (a rename gives
// its target): every open for writing (also one
// that keeps a file's first bytes), write, sync, close, rename, delete, folder change, flush of
// a drive and lock. The calls of all threads come in the order they are made. The hook may end
// the process or throw, to cut a run short at that call, as a kill or a power cut would.
class ChangeHookFileSystem final : public ForwardingFileSystem {
 public:
  ChangeHookFileSystem(FileSystem& inner,
                       std::function<void(const std::string& path)> before_change)
      : ForwardingFileSystem(inner), beforeChange_(std::move(before_change)) {}

  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode mode) override {
    beforeChange_(p);
    return std::make_unique<Output>(*this, p, inner().OpenWrite(p, mode));
  }
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& p, std::int64_t keep) override {
    beforeChange_(p);
    return std::make_unique<Output>(*this, p, inner().OpenWriteKeeping(p, keep));
  }
  void Rename(const std::string& from, const std::string& to) override {
    beforeChange_(to);
    inner().Rename(from, to);
  }
  void Remove(const std::string& p) override {
    beforeChange_(p);
    inner().Remove(p);
  }
  void SyncDirectory(const std::string& d) override {
    beforeChange_(d);
    inner().SyncDirectory(d);
  }
  void CreateDirectories(const std::string& p) override {
    beforeChange_(p);
    inner().CreateDirectories(p);
  }
  void SyncFileSystemOf(const std::string& p) override {
    beforeChange_(p);
    inner().SyncFileSystemOf(p);
  }
  std::unique_ptr<FileLock> TryLockFile(const std::string& p) override {
    beforeChange_(p);
    return inner().TryLockFile(p);
  }

 private:
  class Output final : public ForwardingOutputFile {
   public:
    Output(ChangeHookFileSystem& fs, std::string path, std::unique_ptr<OutputFile> inner)
        : ForwardingOutputFile(std::move(inner)), fs_(fs), path_(std::move(path)) {}
    void Write(std::string_view bytes) override {
      fs_.beforeChange_(path_);
      inner().Write(bytes);
    }
    void Sync() override {
      fs_.beforeChange_(path_);
      inner().Sync();
    }
    void Close() override {
      fs_.beforeChange_(path_);
      inner().Close();
    }

   private:
    ChangeHookFileSystem& fs_;
    std::string path_;
  };

  std::function<void(const std::string& path)> beforeChange_;
};

}  // namespace v4::test
