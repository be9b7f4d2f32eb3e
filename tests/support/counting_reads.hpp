#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "io/file_names.hpp"
#include "io/forwarding_file_system.hpp"

namespace v4::test {

// A file system that counts the files opened for reading through it by their names; the
// opens may come from several threads.
class CountingReads final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    {
      std::lock_guard lock(mutex_);
      ++reads_[SplitPath(path).name];
    }
    return ForwardingFileSystem::OpenRead(path);
  }
  int Reads(const std::string& name) {
    std::lock_guard lock(mutex_);
    return reads_[name];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> reads_;
};

}  // namespace v4::test
