#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "io/forwarding_file_system.hpp"

namespace v4::test {

// Calls `before_change` with the path before every call that changes a file (a rename gives
// its target): every open for writing (also one
// that keeps a file's first bytes), write, sync, close, rename, delete, folder change, drive
// sync and lock. The calls of all threads come one at a time, in the order they are made, so
// the hook needs no lock of its own (and must not call this file system). The hook may end the
// process or throw, to cut a run short at that call, as a kill or a power cut would.
class ChangeHookFileSystem final : public ForwardingFileSystem {
 public:
  ChangeHookFileSystem(FileSystem& inner,
                       std::function<void(const std::string& path)> before_change)
      : ForwardingFileSystem(inner), beforeChange_(std::move(before_change)) {}

  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode mode) override {
    Before(p);
    return std::make_unique<Output>(*this, p, inner().OpenWrite(p, mode));
  }
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& p, std::int64_t keep) override {
    Before(p);
    return std::make_unique<Output>(*this, p, inner().OpenWriteKeeping(p, keep));
  }
  void Rename(const std::string& from, const std::string& to) override {
    Before(to);
    inner().Rename(from, to);
  }
  void Remove(const std::string& p) override {
    Before(p);
    inner().Remove(p);
  }
  void RemoveFolder(const std::string& p) override {
    Before(p);
    inner().RemoveFolder(p);
  }
  void SyncDirectory(const std::string& d) override {
    Before(d);
    inner().SyncDirectory(d);
  }
  void CreateDirectories(const std::string& p) override {
    Before(p);
    inner().CreateDirectories(p);
  }
  void SyncFileSystemOf(const std::string& p) override {
    Before(p);
    inner().SyncFileSystemOf(p);
  }
  std::unique_ptr<FileLock> TryLockFile(const std::string& p) override {
    Before(p);
    return inner().TryLockFile(p);
  }

 private:
  class Output final : public ForwardingOutputFile {
   public:
    Output(ChangeHookFileSystem& fs, std::string path, std::unique_ptr<OutputFile> inner)
        : ForwardingOutputFile(std::move(inner)), fs_(fs), path_(std::move(path)) {}
    void Write(std::string_view bytes) override {
      fs_.Before(path_);
      inner().Write(bytes);
    }
    void Sync() override {
      fs_.Before(path_);
      inner().Sync();
    }
    void Close() override {
      fs_.Before(path_);
      inner().Close();
    }

   private:
    ChangeHookFileSystem& fs_;
    std::string path_;
  };

  void Before(const std::string& path) {
    std::lock_guard lock(mutex_);
    beforeChange_(path);
  }

  std::mutex mutex_;  // held while the hook runs
  std::function<void(const std::string& path)> beforeChange_;
};

}  // namespace v4::test
