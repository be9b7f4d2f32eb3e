#include "io/write_behind.hpp"

#include <utility>

#include "io/file_names.hpp"
#include "io/path_form.hpp"

namespace v4 {
namespace {

// A held file that grows beyond this is written straight through instead, so that what is held
// stays small.
constexpr std::size_t kHeldFileAtMost = 1 << 20;
// The queue takes more only while it holds fewer bytes than this, or is empty.
constexpr std::size_t kQueuedBytesAtMost = 8 << 20;

// A path as the queue compares it: this system's separators, none at the end, ASCII letter
// case folded (a name is matched letter case aside).
std::string Key(std::string_view path) {
  std::string key = NativePath(path);
  while (key.size() > 1 && IsPathSeparator(key.back())) key.pop_back();
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace

// A file created whole in the folder written behind: its bytes are held until it is closed (or
// ends unclosed), then queued. A Sync, or more bytes than a held file keeps, writes it straight
// through from then on.
class WriteBehind::HeldFile final : public OutputFile {
 public:
  HeldFile(WriteBehind& files, std::string path) : files_(files), path_(std::move(path)) {}
  ~HeldFile() override {
    if (queued_ || direct_) return;
    // A file left unclosed by a failure is there with what was written to it, as it would be
    // without writing behind.
    try {
      files_.Queue(std::move(path_), std::move(bytes_), false);
    } catch (...) {
      // The failure that ends the conversion is on its way already.
    }
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  void Write(std::string_view bytes) override {
    if (direct_) return direct_->Write(bytes);
    bytes_ += bytes;
    if (bytes_.size() > kHeldFileAtMost) Direct();
  }
  void Sync() override {
    Direct();
    direct_->Sync();
  }
  void Close() override {
    if (direct_) return direct_->Close();
    queued_ = true;
    files_.Queue(std::move(path_), std::move(bytes_), true);
  }

 private:
  void Direct() {
    if (direct_) return;
    files_.BeforeChange();
    direct_ = files_.inner().OpenWrite(path_, WriteMode::kTruncate);
    if (!bytes_.empty()) direct_->Write(bytes_);
    bytes_.clear();
  }

  WriteBehind& files_;
  std::string path_;
  std::string bytes_;
  bool queued_ = false;
  std::unique_ptr<OutputFile> direct_;
};

void WriteBehind::Enable() {
  std::lock_guard lock(mutex_);
  enabled_ = !stopping_;
}

void WriteBehind::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;
    // Only this thread takes from the queue; the front stays put while others add to its back.
    const Queued& job = queue_.front();
    writing_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      std::unique_ptr<OutputFile> file = inner().OpenWrite(job.path, WriteMode::kTruncate);
      if (!job.bytes.empty()) file->Write(job.bytes);
      file->Close();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    writing_ = false;
    do {
      queuedBytes_ -= queue_.front().bytes.size();
      if (--queuedNames_[queue_.front().key] == 0) queuedNames_.erase(queue_.front().key);
      queue_.pop_front();
      // After a failure nothing more is written: the rest of the queue goes with it.
    } while (failure && !queue_.empty());
    if (failure) failure_ = failure;
    changed_.notify_all();
  }
  enabled_ = false;
}

void WriteBehind::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void WriteBehind::Begin(const std::string& folder) {
  std::lock_guard lock(mutex_);
  if (!enabled_ || stopping_) return;
  folder_ = Key(folder);
  owner_.store(std::this_thread::get_id());
}

std::exception_ptr WriteBehind::End() {
  if (!Owner()) return nullptr;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
  owner_.store(std::thread::id());
  folder_.clear();
  return std::exchange(failure_, nullptr);
}

void WriteBehind::Settle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WriteBehind::BeforeLook(const std::string& path) {
  if (!Owner()) return;
  std::unique_lock lock(mutex_);
  if (queue_.empty() && !writing_ && !failure_) return;
  const std::string key = Key(path);
  if (failure_ || key == folder_ || queuedNames_.count(key) != 0) Settle(lock);
}

void WriteBehind::BeforeChange() {
  if (!Owner()) return;
  std::unique_lock lock(mutex_);
  Settle(lock);
}

void WriteBehind::Queue(std::string path, std::string bytes, bool closed) {
  std::unique_lock lock(mutex_);
  if (!Owner() || !enabled_ || stopping_) {
    // Closed after End, or with the queue no longer taking files: written straight through,
    // after what is queued.
    changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
    lock.unlock();
    std::unique_ptr<OutputFile> file = inner().OpenWrite(path, WriteMode::kTruncate);
    if (!bytes.empty()) file->Write(bytes);
    file->Close();
    return;
  }
  changed_.wait(lock, [&] { return queue_.empty() || queuedBytes_ < kQueuedBytesAtMost; });
  if (failure_) {
    // Nothing after a failure is written. A file given up unclosed leaves the failure to the
    // thread's next call.
    if (closed) std::rethrow_exception(std::exchange(failure_, nullptr));
    return;
  }
  std::string key = Key(path);
  ++queuedNames_[key];
  queuedBytes_ += bytes.size();
  queue_.push_back({std::move(path), std::move(key), std::move(bytes)});
  lock.unlock();
  changed_.notify_all();
}

std::unique_ptr<OutputFile> WriteBehind::OpenWrite(const std::string& path, WriteMode mode) {
  if (Owner() && mode == WriteMode::kTruncate) {
    std::unique_lock lock(mutex_);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    if (Key(SplitPath(path).directory) == folder_) return std::make_unique<HeldFile>(*this, path);
    Settle(lock);
  } else {
    BeforeChange();
  }
  return inner().OpenWrite(path, mode);
}

std::vector<DirectoryEntry> WriteBehind::List(const std::string& directory) {
  BeforeLook(directory);
  return inner().List(directory);
}

std::vector<DirectoryEntry> WriteBehind::ListMatching(const std::string& directory,
                                                      std::string_view name) {
  BeforeLook(directory);
  return inner().ListMatching(directory, name);
}

std::optional<std::int64_t> WriteBehind::FileSize(const std::string& path) {
  BeforeLook(path);
  return inner().FileSize(path);
}

bool WriteBehind::IsDirectory(const std::string& path) {
  BeforeLook(path);
  return inner().IsDirectory(path);
}

std::optional<std::uint64_t> WriteBehind::DeviceOf(const std::string& path) {
  BeforeLook(path);
  return inner().DeviceOf(path);
}

bool WriteBehind::IsReadableDirectory(const std::string& path) {
  BeforeLook(path);
  return inner().IsReadableDirectory(path);
}

bool WriteBehind::IsOnReadOnlyVolume(const std::string& path) {
  BeforeLook(path);
  return inner().IsOnReadOnlyVolume(path);
}

std::optional<FileStamp> WriteBehind::StampOf(const std::string& path) {
  BeforeLook(path);
  return inner().StampOf(path);
}

std::unique_ptr<InputFile> WriteBehind::OpenRead(const std::string& path) {
  BeforeLook(path);
  return inner().OpenRead(path);
}

std::string WriteBehind::ReadTail(const std::string& path, std::size_t count) {
  BeforeLook(path);
  return inner().ReadTail(path, count);
}

std::unique_ptr<OutputFile> WriteBehind::OpenWriteKeeping(const std::string& path,
                                                          std::int64_t keep) {
  BeforeChange();
  return inner().OpenWriteKeeping(path, keep);
}

void WriteBehind::Rename(const std::string& from, const std::string& to) {
  BeforeChange();
  inner().Rename(from, to);
}

void WriteBehind::Remove(const std::string& path) {
  BeforeChange();
  inner().Remove(path);
}

void WriteBehind::RemoveFolder(const std::string& path) {
  BeforeChange();
  inner().RemoveFolder(path);
}

void WriteBehind::SyncDirectory(const std::string& directory) {
  BeforeChange();
  inner().SyncDirectory(directory);
}

void WriteBehind::CreateDirectories(const std::string& path) {
  BeforeChange();
  inner().CreateDirectories(path);
}

void WriteBehind::SyncFileSystemOf(const std::string& path) {
  BeforeChange();
  inner().SyncFileSystemOf(path);
}

std::unique_ptr<FileLock> WriteBehind::TryLockFile(const std::string& path) {
  BeforeChange();
  return inner().TryLockFile(path);
}

FolderClaim WriteBehind::ClaimFolder(const std::string& path) {
  BeforeChange();
  return inner().ClaimFolder(path);
}

}  // namespace v4
