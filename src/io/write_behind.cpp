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
  return FoldedAsciiCase(key);
}

// Creates or truncates the file at `path` and writes `bytes` to it, as a held file's writes
// would have.
void WriteWhole(FileSystem& fs, const std::string& path, const std::string& bytes) {
  std::unique_ptr<OutputFile> file = fs.OpenWrite(path, WriteMode::kTruncate);
  if (!bytes.empty()) file->Write(bytes);
  file->Close();
}

}  // namespace

// A file created whole in the folder written behind: its bytes are held until it is closed (or
// ends unclosed), then queued. A Sync, or more bytes than a held file keeps, writes it straight
// through from then on.
class WriteBehind::HeldFile final : public OutputFile {
 public:
  HeldFile(WriteBehind& files, std::string path)
      : files_(files), path_(std::move(path)), key_(Key(path_)) {
    files_.Opened(this);
  }
  ~HeldFile() override {
    if (state_ != State::kHeld) return;
    files_.Closed(this);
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
    if (state_ == State::kDirect) return direct_->Write(bytes);
    if (state_ != State::kHeld) return;
    bytes_ += bytes;
    if (bytes_.size() > kHeldFileAtMost) Direct();
  }
  void Sync() override {
    Direct();
    if (state_ == State::kDirect) direct_->Sync();
  }
  void Close() override {
    if (state_ == State::kDirect) return direct_->Close();
    if (state_ != State::kHeld) return;
    state_ = State::kDone;
    files_.Closed(this);
    files_.Queue(std::move(path_), std::move(bytes_), true);
  }

  const std::string& key() const { return key_; }

  // From now on the file is written straight through, beginning with what it holds: made so
  // before anything looks at it or changes it, so that it is found as it would be without
  // writing behind. A failure gives it up: nothing more of it is written.
  void Direct() {
    if (state_ != State::kHeld) return;
    state_ = State::kDone;
    files_.Closed(this);
    files_.WaitForQueue();
    direct_ = files_.inner().OpenWrite(path_, WriteMode::kTruncate);
    if (!bytes_.empty()) direct_->Write(bytes_);
    bytes_.clear();
    state_ = State::kDirect;
  }

 private:
  enum class State { kHeld, kDirect, kDone };

  WriteBehind& files_;
  std::string path_;
  const std::string key_;
  std::string bytes_;
  State state_ = State::kHeld;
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
      WriteWhole(inner(), job.path, job.bytes);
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

void WriteBehind::Opened(HeldFile* file) {
  std::lock_guard lock(mutex_);
  open_.push_back(file);
}

void WriteBehind::Closed(HeldFile* file) {
  std::lock_guard lock(mutex_);
  std::erase(open_, file);
}

void WriteBehind::Expose(const std::string* key) {
  std::vector<HeldFile*> exposed;
  {
    std::lock_guard lock(mutex_);
    for (HeldFile* file : open_) {
      if (key == nullptr || file->key() == *key) exposed.push_back(file);
    }
  }
  for (HeldFile* file : exposed) file->Direct();
}

void WriteBehind::BeforeLook(const std::string& path) {
  if (!Owner()) return;
  const std::string key = Key(path);
  std::unique_lock lock(mutex_);
  const bool folder = key == folder_;
  if (!open_.empty()) {
    lock.unlock();
    Expose(folder ? nullptr : &key);
    lock.lock();
  }
  if (queue_.empty() && !writing_ && !failure_) return;
  if (failure_ || folder || queuedNames_.count(key) != 0) Settle(lock);
}

void WriteBehind::WaitForQueue() {
  if (!Owner()) return;
  std::unique_lock lock(mutex_);
  Settle(lock);
}

void WriteBehind::BeforeChangeOf(const std::string& path) {
  if (!Owner()) return;
  const std::string key = Key(path);
  Expose(&key);
  WaitForQueue();
}

void WriteBehind::BeforeSync() {
  if (!Owner()) return;
  Expose(nullptr);
  WaitForQueue();
}

void WriteBehind::Queue(std::string path, std::string bytes, bool closed) {
  std::unique_lock lock(mutex_);
  if (!Owner() || !enabled_ || stopping_) {
    // Closed after End, or with the queue no longer taking files: written straight through,
    // after what is queued.
    changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
    lock.unlock();
    WriteWhole(inner(), path, bytes);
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
    if (Key(SplitPath(path).directory) == folder_) {
      lock.unlock();
      return std::make_unique<HeldFile>(*this, path);
    }
    lock.unlock();
  }
  BeforeChangeOf(path);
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
  BeforeChangeOf(path);
  return inner().OpenWriteKeeping(path, keep);
}

void WriteBehind::Rename(const std::string& from, const std::string& to) {
  BeforeChangeOf(from);
  BeforeChangeOf(to);
  inner().Rename(from, to);
}

void WriteBehind::Remove(const std::string& path) {
  BeforeChangeOf(path);
  inner().Remove(path);
}

void WriteBehind::RemoveFolder(const std::string& path) {
  WaitForQueue();
  inner().RemoveFolder(path);
}

void WriteBehind::SyncDirectory(const std::string& directory) {
  BeforeSync();
  inner().SyncDirectory(directory);
}

void WriteBehind::CreateDirectories(const std::string& path) {
  WaitForQueue();
  inner().CreateDirectories(path);
}

void WriteBehind::SyncFileSystemOf(const std::string& path) {
  BeforeSync();
  inner().SyncFileSystemOf(path);
}

std::unique_ptr<FileLock> WriteBehind::TryLockFile(const std::string& path) {
  WaitForQueue();
  return inner().TryLockFile(path);
}

FolderClaim WriteBehind::ClaimFolder(const std::string& path) {
  WaitForQueue();
  return inner().ClaimFolder(path);
}

}  // namespace v4
