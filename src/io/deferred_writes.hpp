#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/forwarding_file_system.hpp"

namespace v4 {

// A file written through DeferredWrites while it deferred: the path it was opened at, how, and the
// bytes written to it, with whether it was made durable.
struct DeferredFile {
  std::string path;
  WriteMode mode = WriteMode::kTruncate;
  std::string bytes;
  bool synced = false;
};

// Lets the steps of one thread write their files into memory, to be written to the file system
// later, in the same order, by another thread (WriteDeferredFiles). A run with several jobs
// converts the title sheets and the layers of one data set after the other, in the order of the
// search, and the other steps of many data sets at once: the files the title sheets and the
// layers write in the data set's folder are deferred, and the thread that converts the data set's
// other files writes them first, so that the ordered steps do not wait for the file system to
// create them.
//
// While it does not defer, every call goes straight through. While it defers, OpenWrite gives a
// file in memory; everything else goes straight through, finding names too, so a name is
// resolved for writing against the folder as it stands, as it would be without deferring. Only
// the thread that called Defer writes through it meanwhile.
class DeferredWrites final : public ForwardingFileSystem {
 public:
  explicit DeferredWrites(FileSystem& inner) : ForwardingFileSystem(inner) {}

  void Defer() { deferring_ = true; }
  // The files opened since Defer, in the order they were opened, with what was written to each
  // (a file left unclosed by a failure too); deferring ends.
  std::vector<DeferredFile> TakeDeferred();

  std::vector<DirectoryEntry> ListMatching(const std::string& directory,
                                           std::string_view name) override {
    return inner().ListMatching(directory, name);
  }
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;

 private:
  bool deferring_ = false;
  std::vector<std::shared_ptr<DeferredFile>> held_;
};

// Writes `files` to `fs` in their order, each as it was written while held; the first failure
// ends it.
void WriteDeferredFiles(FileSystem& fs, const std::vector<DeferredFile>& files);

}  // namespace v4
