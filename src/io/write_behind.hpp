#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "io/forwarding_file_system.hpp"

namespace v4 {

// Writing behind (doc/design.md, section 5): while one thread converts a data set, the files it
// creates whole in the data set's folder are handed to a thread of their own to be created and
// written, so that the converting thread goes on with the next step meanwhile instead of waiting
// for the file system. Nothing else is deferred, and the order of the changes stays the order
// of the calls:
//
// - Between Begin and End, OpenWrite(kTruncate) by the thread that called Begin, of a file
//   directly in Begin's folder, gives a file in memory; its Close (or its end unclosed) queues
//   it. The queue writes the files in the order they were queued, each through the file system
//   behind with one OpenWrite, one Write and one Close.
// - Every other call of that thread that changes something, and every look at a file still
//   queued or at the folder, first waits until the queue is written; a held file not yet closed
//   is written straight through from then on before a look at it or at the folder, a change of
//   it, or a sync. So the thread always finds what it wrote, and the file system sees the
//   changes of each file in the order the thread made them (a file is created when it is queued
//   rather than when it was opened).
// - The first failure of a queued file ends the queue: nothing queued after it is written, as
//   nothing after a failed call would be. The thread's next call (or End) throws it, once.
// - Calls of other threads go straight through; they never touch a folder being converted.
//
// Unless enabled and served (the run's owner of threads starts Serve), Begin does nothing and
// every call goes straight through.
class WriteBehind final : public ForwardingFileSystem {
 public:
  explicit WriteBehind(FileSystem& inner) : ForwardingFileSystem(inner) {}
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Makes Begin take effect, from just before the thread that runs Serve is started until Stop
  // (which must follow at once when that thread cannot be started).
  void Enable();
  // Writes the queued files until Stop; run on a thread of its own.
  void Serve();
  // Makes Serve return once the queue is written; Begin does nothing from then on.
  void Stop();

  // From now on the calling thread's files created whole in `folder` are written behind.
  void Begin(const std::string& folder);
  // Waits until every queued file is written, and ends writing behind. Gives the failure of a
  // queued file not yet thrown to the thread, and forgets it; nothing when there was none, or
  // when the calling thread did not Begin.
  std::exception_ptr End();

  std::vector<DirectoryEntry> List(const std::string& directory) override;
  std::vector<DirectoryEntry> ListMatching(const std::string& directory,
                                           std::string_view name) override;
  std::optional<std::int64_t> FileSize(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::optional<std::uint64_t> DeviceOf(const std::string& path) override;
  bool IsReadableDirectory(const std::string& path) override;
  bool IsOnReadOnlyVolume(const std::string& path) override;
  std::optional<FileStamp> StampOf(const std::string& path) override;
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::string ReadTail(const std::string& path, std::size_t count) override;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path, std::int64_t keep) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  void RemoveFolder(const std::string& path) override;
  void SyncDirectory(const std::string& directory) override;
  void CreateDirectories(const std::string& path) override;
  void SyncFileSystemOf(const std::string& path) override;
  std::unique_ptr<FileLock> TryLockFile(const std::string& path) override;
  FolderClaim ClaimFolder(const std::string& path) override;

 private:
  class HeldFile;
  struct Queued {
    std::string path;
    std::string key;
    std::string bytes;
  };

  bool Owner() const { return owner_.load() == std::this_thread::get_id(); }
  // Every held file not yet closed, as it opens and as it is closed or written straight through.
  void Opened(HeldFile* file);
  void Closed(HeldFile* file);
  // Writes the held files not yet closed at `key` (every one: none) straight through from now.
  void Expose(const std::string* key);
  // Before a look at `path` by the owner: a file held open there is written straight through,
  // and the call waits for the queue when the path is queued or is the folder.
  void BeforeLook(const std::string& path);
  // Before a change of `path` by the owner: a file held open there is written straight through,
  // then the queue is waited for.
  void BeforeChangeOf(const std::string& path);
  // Before a sync by the owner: every file held open, then the queue.
  void BeforeSync();
  // Before any other call of the owner: waits until the queue is written.
  void WaitForQueue();
  // Waits until the queue is written; throws a failure not yet thrown.
  void Settle(std::unique_lock<std::mutex>& lock);
  // Queues a held file (`closed`: by its Close, else by its end unclosed), waiting while the
  // queue holds many bytes.
  void Queue(std::string path, std::string bytes, bool closed);

  // Set only by the owner thread; read by every call.
  std::atomic<std::thread::id> owner_{};
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  bool enabled_ = false;
  bool stopping_ = false;
  std::string folder_;  // Begin's folder, its key form
  std::deque<Queued> queue_;
  bool writing_ = false;  // the front of the queue is being written
  std::size_t queuedBytes_ = 0;
  std::unordered_map<std::string, std::size_t> queuedNames_;  // by key, how many times queued
  std::exception_ptr failure_;
  std::vector<HeldFile*> open_;  // held files not yet closed (the owner's)
};

}  // namespace v4
