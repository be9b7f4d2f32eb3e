#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/forwarding_file_system.hpp"

namespace v4 {

// A file written through HeldWrites while it held: the path it was opened at, how, and the
// bytes written to it, with whether it was made durable.
struct HeldFile {
  std::string path;
  WriteMode mode = WriteMode::kTruncate;
  std::string bytes;
  bool synced = false;
};

// Lets the steps of one thread write their files into memory, to be written to the file system
// later, in the same order, by another thread (WriteHeldFiles). A run with several jobs
// converts the title sheets and the layers of one data set after the other, in the order of the
// search, and the other steps of many data sets at once: the files the title sheets and the
// layers write in the data set's folder are held, and the thread that converts the data set's
// other files writes them first, so that the ordered steps do not wait for the file system to
// create them.
//
// While it does not hold, every call goes straight through. While it holds, OpenWrite gives a
// file in memory; everything else goes straight through, finding names too, so a name is
// resolved for writing against the folder as it stands, as it would be without holding. Only
// the thread that called Hold writes through it meanwhile.
class HeldWrites final : public ForwardingFileSystem {
 public:
  explicit HeldWrites(FileSystem& inner) : ForwardingFileSystem(inner) {}

  void Hold() { holding_ = true; }
  // The files opened since Hold, in the order they were opened, with what was written to each
  // (a file left unclosed by a failure too); holding ends.
  std::vector<HeldFile> Release();

  std::vector<DirectoryEntry> ListMatching(const std::string& directory,
                                           std::string_view name) override {
    return inner().ListMatching(directory, name);
  }
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;

 private:
  bool holding_ = false;
  std::vector<std::shared_ptr<HeldFile>> held_;
};

// Writes `files` to `fs` in their order, each as it was written while held; the first failure
// ends it.
void WriteHeldFiles(FileSystem& fs, const std::vector<HeldFile>& files);

}  // namespace v4
