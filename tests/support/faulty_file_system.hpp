#pragma once

#include <atomic>
#include <string>

#include "io/forwarding_file_system.hpp"

namespace v4::test {

// The calls of the file-system seam a fault can hit. kOpenRead covers ReadTail too; kRead,
// kWrite, kSync and kClose are calls on an open file, matched by that file's path.
enum class FaultOperation {
  kOpenRead,
  kRead,
  kOpenWrite,
  kWrite,
  kSync,
  kClose,
  kRename,
  kRemove,
  kList,
  kSyncDirectory,
  kCreateDirectories,
};

// A failure to inject: from the n-th call of `operation` whose path matches `pathPattern` on,
// every such call fails with `errorNumber`: a full disk stays full, a folder that cannot be
// written stays so. The pattern is an fnmatch pattern on the whole path whose "*" also matches
// "/" ("*/new/KISHITU.TXT.v4new"); a rename matches by either of its names.
struct Fault {
  FaultOperation operation = FaultOperation::kWrite;
  std::string pathPattern = "*";
  int nth = 1;
  int errorNumber = 0;
};

// The real file system (or any other) with one fault: a failing call throws exactly the
// ConversionError the real file system throws when the system call fails with that errno
// ("cannot write "…/X4.txt": No space left on device"), and where the real one passes over an
// errno, so does this (a folder that is not there lists empty, a file that is not there counts
// as deleted). A write that fails leaves nothing of its bytes behind, as the real one cuts
// back what part of them a full disk took. Several threads may call it at once; the n-th
// matching call is the n-th in the order the calls count themselves.
class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  FaultyFileSystem(FileSystem& inner, Fault fault)
      : ForwardingFileSystem(inner), fault_(std::move(fault)) {}

  // How many calls failed so far.
  int failures() const { return failures_.load(); }

  std::vector<DirectoryEntry> List(const std::string& directory) override;
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::string ReadTail(const std::string& path, std::size_t count) override;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  // An open that keeps the first bytes is an open for writing (kOpenWrite) like any other.
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path, std::int64_t keep) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  void SyncDirectory(const std::string& directory) override;
  void CreateDirectories(const std::string& path) override;

  // True when this call of `operation` on `path` (or `other`, for a rename) is to fail; counts
  // the call.
  bool Hits(FaultOperation operation, const std::string& path, const std::string& other = "");
  // Throws what the real file system throws for the operation, or returns where it passes the
  // errno over.
  void Fail(FaultOperation operation, const std::string& path, const std::string& to = "");

 private:
  Fault fault_;
  // Counted from every thread that calls in.
  std::atomic<int> matched_ = 0;
  std::atomic<int> failures_ = 0;
};

}  // namespace v4::test
