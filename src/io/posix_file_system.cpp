#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "io/errors.hpp"
#include "io/file_system.hpp"
#include "io/messages.hpp"

namespace v4 {
namespace {

// An open descriptor, closed when it goes out of scope unless given away.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The longest path the system's calls take (PATH_MAX counts the closing NUL); a longer one
// fails with ENAMETOOLONG. Folders on a drive may nest deeper than that.
constexpr std::size_t kLongestPath = PATH_MAX - 1;

#ifdef O_PATH
// A folder opened only to name things relative to it: search permission along the way is all
// it needs, as for a path the system resolves itself.
constexpr int kFolderStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kFolderStep = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
#endif

// Opens the folder `folder` (a path of any length) by steps: the longest part of it the
// system takes in one call, then one folder at a time below it, never through a symbolic link
// (O_NOFOLLOW) nor anything but a folder (O_DIRECTORY, so no FIFO blocks it). With `create`,
// every folder below that part is made when absent. Gives -1 with errno set on failure.
int OpenFolderBySteps(std::string_view folder, bool create) {
  std::size_t rest = 0;
  int fd = AT_FDCWD;
  const std::size_t cut = folder.rfind('/', kLongestPath - 1);
  if (cut != std::string_view::npos) {
    const std::string first(folder.substr(0, cut + 1));
    if (create) {
      std::error_code error;
      std::filesystem::create_directories(first, error);
      if (error) {
        errno = error.value();
        return -1;
      }
    }
    fd = ::open(first.c_str(), kFolderStep & ~O_NOFOLLOW);
    if (fd < 0) return -1;
    rest = cut + 1;
  }
  while (rest < folder.size()) {
    std::size_t end = folder.find('/', rest);
    if (end == std::string_view::npos) end = folder.size();
    const std::string name(folder.substr(rest, end - rest));
    rest = end + 1;
    if (name.empty()) continue;
    if (create && ::mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
      const int error = errno;
      if (fd != AT_FDCWD) ::close(fd);
      errno = error;
      return -1;
    }
    const int next = ::openat(fd, name.c_str(), kFolderStep);
    int error = errno;
    // A symbolic link on the way is refused as one, not taken for a folder that is not there.
    struct stat st {};
    if (next < 0 && error == ENOTDIR &&
        ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      error = ELOOP;
    }
    if (fd != AT_FDCWD) ::close(fd);
    errno = error;
    if (next < 0) return -1;
    fd = next;
  }
  return fd;
}

// The data-set folders the run holds open while it converts them (a claim's descriptor, see
// ClaimFolder): a call on a path directly in one of them, or on the folder itself, is made
// relative to the descriptor (openat, fstatat, renameat, unlinkat), so the system does not walk
// the whole path again for each call. Keyed by the folder's path without a closing "/". Threads
// may use it at once; a descriptor stays open while a call uses it, however the claim ends.
class OpenFolders {
 public:
  // Every call of the file system asks; the workers' calls do not wait for each other.
  std::shared_ptr<const Descriptor> Find(std::string_view folder) const {
    std::shared_lock lock(mutex_);
    if (folders_.empty()) return nullptr;
    auto found = folders_.find(folder);
    return found != folders_.end() ? found->second : nullptr;
  }
  void Add(std::string folder, std::shared_ptr<const Descriptor> fd) {
    std::lock_guard lock(mutex_);
    folders_[std::move(folder)] = std::move(fd);
  }
  void Drop(const std::string& folder, const Descriptor* fd) {
    std::lock_guard lock(mutex_);
    auto found = folders_.find(folder);
    if (found != folders_.end() && found->second.get() == fd) folders_.erase(found);
  }

 private:
  // Found by a view of the folder's path, without a copy of it.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Descriptor>, Hash, std::equal_to<>>
      folders_;
};

// `path` without its closing "/"s (a root keeps one).
std::string_view WithoutClosingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Where a call finds the thing a path names: a folder and a name in it. An ordinary path is
// taken as it stands, relative to the working folder, and goes to the very call the plain path
// would take (opendir, rename, unlink, or the *at form the library makes of open and stat). A path
// too long for the system's calls is its last name (with any closing
// "/") in its folder, which is opened by steps (OpenFolderBySteps); a failure to open that
// folder makes every call fail with its reason. A path in a folder of `open`, or that folder
// itself, is its name relative to the folder's descriptor. Holds the path's bytes only as long
// as `path` lives.
class Place {
 public:
  explicit Place(const std::string& path, const OpenFolders* open = nullptr,
                 bool create_folder = false)
      : name_(path.c_str()) {
    if (open != nullptr && InOpenFolder(path, *open)) return;
    if (path.size() <= kLongestPath) return;
    const std::size_t last = path.find_last_not_of('/');
    const std::size_t slash = last == std::string::npos ? std::string::npos : path.rfind('/', last);
    if (slash == std::string::npos) return;  // one name too long: the call says so
    name_ = path.c_str() + slash + 1;
    folder_ =
        Descriptor(OpenFolderBySteps(std::string_view(path).substr(0, slash + 1), create_folder));
    if (folder_.get() < 0) error_ = errno;
    at_ = folder_.get();
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  // Each as the system call of the same kind: -1 (or nullptr) with errno set on failure.
  int Stat(struct stat* st, bool follow) const {
    if (!Reached()) return -1;
    return ::fstatat(at_, name_, st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
  }
  int Open(int flags, mode_t mode = 0) const {
    if (!Reached()) return -1;
    return ::openat(at_, name_, flags, mode);
  }
  int Unlink() const {
    if (at_ == AT_FDCWD) return ::unlink(name_);
    if (!Reached()) return -1;
    return ::unlinkat(at_, name_, 0);
  }
  int RemoveFolder() const {
    if (at_ == AT_FDCWD) return ::rmdir(name_);
    if (!Reached()) return -1;
    return ::unlinkat(at_, name_, AT_REMOVEDIR);
  }
  int MakeFolder() const {
    if (!Reached()) return -1;
    return ::mkdirat(at_, name_, 0777);
  }
  // The folder opened for listing, as opendir opens it.
  DIR* OpenFolder() const {
    if (at_ == AT_FDCWD) return ::opendir(name_);
    Descriptor fd(Open(O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return nullptr;
    DIR* dir = ::fdopendir(fd.get());
    if (dir != nullptr) fd.Release();
    return dir;
  }
  friend int RenamePlace(const Place& from, const Place& to) {
    if (from.at_ == AT_FDCWD && to.at_ == AT_FDCWD) return ::rename(from.name_, to.name_);
    if (!from.Reached() || !to.Reached()) return -1;
    return ::renameat(from.at_, from.name_, to.at_, to.name_);
  }

 private:
  bool Reached() const {
    if (error_ == 0) return true;
    errno = error_;
    return false;
  }

  bool InOpenFolder(const std::string& path, const OpenFolders& open) {
    const std::string_view whole = WithoutClosingSlash(path);
    if (std::shared_ptr<const Descriptor> fd = open.Find(whole)) {
      held_ = std::move(fd);
      at_ = held_->get();
      name_ = ".";
      return true;
    }
    const std::size_t slash = whole.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == whole.size() ||
        whole.size() != path.size()) {
      return false;
    }
    std::shared_ptr<const Descriptor> fd =
        open.Find(WithoutClosingSlash(whole.substr(0, slash + 1)));
    if (!fd) return false;
    held_ = std::move(fd);
    at_ = held_->get();
    name_ = path.c_str() + slash + 1;
    return true;
  }

  std::shared_ptr<const Descriptor> held_;
  Descriptor folder_{-1};
  int at_ = AT_FDCWD;
  const char* name_;
  int error_ = 0;
};

// The working folder for the empty path, which the system's calls do not take.
const std::string& OrWorkingFolder(const std::string& path) {
  static const std::string working_folder = ".";
  return path.empty() ? working_folder : path;
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return TrLater("a symbolic link");
  if (S_ISDIR(mode)) return TrLater("a folder");
  if (S_ISFIFO(mode)) return TrLater("a FIFO");
  if (S_ISSOCK(mode)) return TrLater("a socket");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return TrLater("a device");
  return TrLater("something else");
}

// The stamp of what `st` describes.
FileStamp StampFrom(const struct stat& st) {
  auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

// "cannot <operation> "<path>": <subject> is a FIFO, not a regular file"
[[noreturn]] void ThrowNotRegular(const std::string& operation, const std::string& path,
                                  const std::string& subject, mode_t mode) {
  throw ConversionError(FileFailureMessage(
      operation, path,
      Tr("{1} is {2}, not a regular file", {Tr(subject.c_str()), Tr(KindOf(mode))})));
}

// The run changes regular files only. A name held by anything else is refused before the
// change: a symbolic link could lead outside the drive, a FIFO would block the open, a device
// would take the bytes. An absent name passes; so does one that cannot be examined, whose own
// operation then reports why.
void RequireRegularOrAbsent(const std::string& operation, const std::string& path,
                            const Place& named, const std::string& subject) {
  struct stat st {};
  if (named.Stat(&st, false) == 0 && !S_ISREG(st.st_mode)) {
    ThrowNotRegular(operation, path, subject, st.st_mode);
  }
}

// Checks what an open with O_NONBLOCK opened, as the name may have changed hands since it was
// examined: a regular file is kept, anything else is refused. O_NONBLOCK has no effect on the
// reads and writes of a regular file, so the flag stays.
// Gives what it found.
struct stat RequireRegularFile(const Descriptor& fd, const std::string& operation,
                               const std::string& path) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowFileError(operation, path, errno);
  if (!S_ISREG(st.st_mode)) ThrowNotRegular(operation, path, TrLater("it"), st.st_mode);
  return st;
}

// Opens a file for reading without ever blocking: a FIFO or a device at the name is refused
// rather than waited on. A symbolic link to a regular file is read through, as reading changes
// nothing. The name is not examined before the open, which would cost a call for each file
// read: the run opens only names its listing of the folder found regular files, and opens them
// without blocking (O_NONBLOCK) and without taking a terminal (O_NOCTTY); the descriptor is
// examined after the open, as the name may have changed hands since the listing, and anything
// but a regular file is refused. Gives the stamp found on the descriptor in `stamp`.
Descriptor OpenForReading(const std::string& path, const OpenFolders* open,
                          FileStamp* stamp = nullptr) {
  const Place place(path, open);
  // Reading leaves the file's access time as it is (O_NOATIME), so that the conversion's reads
  // do not each make the file system write the file's inode; only the file's owner may ask
  // for that, so anyone else's file is opened as usual.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int opened_fd = place.Open(kFlags | O_NOATIME);
  if (opened_fd < 0 && errno == EPERM) opened_fd = place.Open(kFlags);
  Descriptor fd(opened_fd);
  if (fd.get() < 0) {
    // What cannot be opened (a socket) is told as what it is, when it is no regular file.
    const int open_error = errno;
    struct stat st {};
    if (place.Stat(&st, true) == 0 && !S_ISREG(st.st_mode)) {
      ThrowNotRegular("read", path, TrLater("it"), st.st_mode);
    }
    ThrowFileError("read", path, open_error);
  }
  const struct stat opened = RequireRegularFile(fd, "read", path);
  if (stamp != nullptr) *stamp = StampFrom(opened);
  return fd;
}

// Opens a regular file at the name itself for writing (created when absent, unless `create` is
// false: then the open fails with ENOENT), never following a symbolic link (O_NOFOLLOW) nor
// waiting on a FIFO (O_NONBLOCK); what it opened is examined on the descriptor, so nothing is
// truncated or written through anything else.
//
// Most names the run writes are free. For those one exclusive create (O_CREAT | O_EXCL) does it
// all: it fails with EEXIST whatever holds the name, a link (which it does not follow), a FIFO,
// a device or a folder, and otherwise opens the new empty regular file it made, so there is
// nothing to examine before or after. A name that is taken, and any other failure, goes the
// way below, which examines and reports as for every other open.
Descriptor OpenForWriting(const std::string& path, const OpenFolders* open, bool append,
                          bool create = true, std::int64_t keep = 0, std::int64_t* size = nullptr) {
  const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                    (append ? O_APPEND : 0) | (create ? O_CREAT : 0);
  const Place place(path, open);
  if (create) {
    Descriptor created(place.Open(flags | O_EXCL, 0666));
    if (created.get() >= 0) {
      if (size != nullptr) *size = 0;
      return created;
    }
  }
  RequireRegularOrAbsent("write", path, place, TrLater("it"));
  Descriptor fd(place.Open(flags, 0666));
  if (fd.get() < 0) {
    int error = errno;
    // No file to keep bytes of.
    if (error == ENOENT && !create) ThrowShorterThanKept(path, 0, keep);
    // A link, a FIFO without a reader or a folder that took the name since the check.
    RequireRegularOrAbsent("write", path, place, TrLater("it"));
    ThrowFileError("write", path, error);
  }
  const struct stat st = RequireRegularFile(fd, "write", path);
  if (size != nullptr) *size = static_cast<std::int64_t>(st.st_size);
  return fd;
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, std::string path, const FileStamp& stamp)
      : fd_(fd), path_(std::move(path)), size_(stamp.size), stamp_(stamp) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  // A read that gave fewer bytes than asked for and brought what was read to the size the file
  // had when it was opened has met the file's end: the next read gives nothing without asking
  // the system again, which would only say so. A file that grew meanwhile is read on, as every
  // read that did not end exactly there asks the system.
  std::size_t Read(char* buffer, std::size_t size) override {
    if (at_end_) return 0;
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) {
        read_ += n;
        at_end_ = n > 0 && static_cast<std::size_t>(n) < size && read_ == size_;
        return static_cast<std::size_t>(n);
      }
      if (errno != EINTR) ThrowFileError("read", path_, errno);
    }
  }

  std::int64_t Size() override { return size_; }
  std::optional<FileStamp> Stamp() override { return stamp_; }

 private:
  int fd_;
  std::string path_;
  std::int64_t size_;
  FileStamp stamp_;
  std::int64_t read_ = 0;
  bool at_end_ = false;
};

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  // A write that fails leaves no part of its bytes behind. A disk that fills up in the middle
  // of a write takes only its first part; cut back, an append to a shared list leaves the list
  // as it was rather than with half a line that the next append would make a record of.
  void Write(std::string_view bytes) override {
    std::size_t written = 0;
    while (written < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        int error = errno;
        CutBack(written);
        ThrowFileError("write", path_, error);
      }
      written += static_cast<std::size_t>(n);
    }
  }

  void Sync() override {
    if (::fsync(fd_) != 0) ThrowFileError("write", path_, errno);
  }

  void BeginWriting() override {
#ifdef SYNC_FILE_RANGE_WRITE
    if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }

  void Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) ThrowFileError("write", path_, errno);
  }

 private:
  // Removes the last `count` bytes, which a failed write put at the file's end; the write's
  // own failure is what the run reports, so a failure here is passed over.
  void CutBack(std::size_t count) {
    struct stat st {};
    if (count == 0 || ::fstat(fd_, &st) != 0 || st.st_size < static_cast<off_t>(count)) return;
    const off_t size = st.st_size - static_cast<off_t>(count);
    if (::ftruncate(fd_, size) == 0) ::lseek(fd_, size, SEEK_SET);
  }

  int fd_;
  std::string path_;
};

// A lock taken with flock on an open lock file: it belongs to the open file, so closing the
// descriptor, or the end of the process, gives it up.
class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  // A folder that is not there lists empty; one that is there but cannot be read is a
  // failure, so that a folder the run writes is never taken for an empty one.
  std::vector<DirectoryEntry> List(const std::string& directory) override {
    std::vector<DirectoryEntry> entries;
    const Place place(OrWorkingFolder(directory), &open_);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(place.OpenFolder(), ::closedir);
    if (!dir) {
      if (errno == ENOENT || errno == ENOTDIR) return entries;
      ThrowFileError("list the folder", directory, errno);
    }
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0) ThrowFileError("list the folder", directory, errno);
        break;
      }
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      EntryKind kind = EntryKind::kOther;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        // Examined in the open folder, so that no path length limits it. An entry that is
        // there and cannot be examined would be passed over unseen as neither file nor
        // folder: the listing fails instead.
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
          type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        } else if (errno != ENOENT) {
          ThrowFileError("list the folder", directory, errno);
        }
      }
      if (type == DT_REG) kind = EntryKind::kFile;
      if (type == DT_DIR) kind = EntryKind::kDirectory;
      entries.push_back({std::move(name), kind});
    }
    dir.reset();
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
  }

  std::optional<std::int64_t> FileSize(const std::string& path) override {
    struct stat st {};
    if (Place(path, &open_).Stat(&st, true) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      ThrowFileError("examine", path, errno);
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
  }

  bool IsDirectory(const std::string& path) override {
    struct stat st {};
    return Place(path, &open_).Stat(&st, true) == 0 && S_ISDIR(st.st_mode);
  }

  std::optional<std::uint64_t> DeviceOf(const std::string& path) override {
    struct stat st {};
    if (Place(path, &open_).Stat(&st, false) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      ThrowFileError("examine", path, errno);
    }
    return static_cast<std::uint64_t>(st.st_dev);
  }

  std::optional<FileStamp> StampOf(const std::string& path) override {
    struct stat st {};
    if (Place(OrWorkingFolder(path), &open_).Stat(&st, true) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
    return StampFrom(st);
  }

  bool IsReadableDirectory(const std::string& path) override {
    DIR* dir = Place(path, &open_).OpenFolder();
    if (dir == nullptr) return false;
    ::closedir(dir);
    return true;
  }

  bool IsOnReadOnlyVolume(const std::string& path) override {
    struct statvfs volume {};
    if (::statvfs(path.empty() ? "." : path.c_str(), &volume) != 0) return false;
    return (volume.f_flag & ST_RDONLY) != 0;
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    FileStamp stamp;
    Descriptor fd = OpenForReading(path, &open_, &stamp);
    return std::make_unique<PosixInputFile>(fd.Release(), path, stamp);
  }

  std::string ReadTail(const std::string& path, std::size_t count) override {
    Descriptor fd = OpenForReading(path, &open_);
    std::string tail(count, '\0');
    off_t end = ::lseek(fd.get(), 0, SEEK_END);
    off_t start = end > static_cast<off_t>(count) ? end - static_cast<off_t>(count) : 0;
    ssize_t n =
        end < 0 ? -1 : ::pread(fd.get(), tail.data(), static_cast<std::size_t>(end - start), start);
    if (n < 0) ThrowFileError("read", path, errno);
    tail.resize(static_cast<std::size_t>(n));
    return tail;
  }

  // Writes only a regular file at the name itself: the open never follows a symbolic link
  // (O_NOFOLLOW) and never waits on a FIFO (O_NONBLOCK), and what it opened is examined on the
  // descriptor before anything is truncated or written.
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override {
    std::int64_t size = 0;
    Descriptor fd = OpenForWriting(path, &open_, mode == WriteMode::kAppend, true, 0, &size);
    if (mode == WriteMode::kTruncate && size > 0 && ::ftruncate(fd.get(), 0) != 0) {
      ThrowFileError("write", path, errno);
    }
    return std::make_unique<PosixOutputFile>(fd.Release(), path);
  }

  // The same checks as OpenWrite; the file is cut behind the kept bytes only once the
  // descriptor is known to be a regular file that has them. Every write appends, so it goes
  // after them.
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path,
                                               std::int64_t keep) override {
    // A file that is not there is created only when nothing of it is to be kept.
    std::int64_t size = 0;
    Descriptor fd = OpenForWriting(path, &open_, true, keep == 0, keep, &size);
    if (size < keep) ThrowShorterThanKept(path, size, keep);
    if (size > keep && ::ftruncate(fd.get(), static_cast<off_t>(keep)) != 0) {
      ThrowFileError("write", path, errno);
    }
    return std::make_unique<PosixOutputFile>(fd.Release(), path);
  }

  // Renames a regular file over a regular file or a free name only: a rename never turns a
  // link into one of the run's files, nor replaces a link, FIFO or device that holds the name.
  void Rename(const std::string& from, const std::string& to) override {
    const std::string operation = "rename \"" + from + "\" to";
    const Place from_place(from, &open_);
    const Place to_place(to, &open_);
    RequireRegularOrAbsent(operation, to, from_place, TrLater("the file renamed"));
    RequireRegularOrAbsent(operation, to, to_place, TrLater("the name"));
    if (RenamePlace(from_place, to_place) != 0) ThrowFileError(operation, to, errno);
  }

  // Deletes a regular file only; anything else at the name is reported, not removed.
  void Remove(const std::string& path) override {
    const Place place(path, &open_);
    RequireRegularOrAbsent("delete", path, place, TrLater("it"));
    if (place.Unlink() != 0 && errno != ENOENT) ThrowFileError("delete", path, errno);
  }

  void RemoveFolder(const std::string& path) override {
    const Place place(path);
    if (place.RemoveFolder() != 0 && errno != ENOENT) {
      ThrowFileError("delete the folder", path, errno);
    }
  }

  void SyncDirectory(const std::string& directory) override {
    const Place place(OrWorkingFolder(directory), &open_);
    Descriptor fd(place.Open(O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return;  // nothing to make durable where the folder cannot be opened
    // EINVAL: the file system keeps no folder entries to sync.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) {
      ThrowFileError("write the folder", directory, errno);
    }
  }

  void CreateDirectories(const std::string& path) override {
    if (path.size() > kLongestPath) {
      // The folders below the part the system takes in one call are made by steps; the last
      // is made here, in the folder its Place opened.
      const Place place(path, &open_, true);
      if (place.MakeFolder() != 0 && errno != EEXIST) {
        ThrowFileError("create the folder", path, errno);
      }
      struct stat st {};
      if (place.Stat(&st, true) != 0) ThrowFileError("create the folder", path, errno);
      if (!S_ISDIR(st.st_mode)) ThrowFileError("create the folder", path, EEXIST);
      return;
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) ThrowFileError("create the folder", path, error.value());
  }

  void SyncFileSystemOf(const std::string& path) override {
    int fd = Place(OrWorkingFolder(path), &open_).Open(O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ThrowFileError("flush the drive holding", path, errno);
#ifdef __linux__
    int result = ::syncfs(fd);
#else
    ::sync();
    int result = 0;
#endif
    int error = errno;
    ::close(fd);
    if (result != 0) ThrowFileError("flush the drive holding", path, error);
  }

  std::unique_ptr<FileLock> TryLockFile(const std::string& path) override {
    // Neither a link nor a FIFO at the name is followed or waited on.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const Place place(path, &open_);
    int fd = place.Open(O_RDWR | O_CREAT | flags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      // An existing lock file in a folder this user may only read still locks: flock needs no
      // write access.
      int refusal = errno;
      fd = place.Open(O_RDONLY | flags);
      if (fd < 0 && errno == ENOENT) errno = refusal;
    }
    if (fd < 0) {
      if (errno == ELOOP)
        ThrowDataError(FileFailureMessage("lock", path, Tr("it is a symbolic link")));
      ThrowFileError("lock", path, errno);
    }
    auto lock = std::make_unique<PosixFileLock>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowFileError("lock", path, errno);
    if (!S_ISREG(st.st_mode))
      ThrowDataError(FileFailureMessage("lock", path, Tr("it is no regular file")));
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
      if (errno == EWOULDBLOCK) return nullptr;
      if (errno != EINTR) ThrowFileError("lock", path, errno);
    }
  }

  // The claim is a lock on the folder's own descriptor, so nothing is added to the folder. While
  // it is held, calls in the folder are made relative to that descriptor (OpenFolders).
  FolderClaim ClaimFolder(const std::string& path) override {
    auto fd = std::make_shared<Descriptor>(
        Place(path, &open_).Open(O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd->get() < 0) {
      // ENOTDIR and ELOOP: a file or a symbolic link has taken the folder's name.
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return {};
      ThrowFileError("lock", path, errno);
    }
    for (;;) {
      if (::flock(fd->get(), LOCK_EX | LOCK_NB) == 0) break;
      if (errno == EWOULDBLOCK) return {FolderClaim::State::kInUse, nullptr};
      // A file system without locks (ENOLCK, or EBADF where flock is taken for a record lock
      // that a folder opened for reading cannot have): the folder is converted unclaimed.
      if (errno != EINTR) break;
    }
    return {
        FolderClaim::State::kClaimed,
        std::make_unique<HeldFolder>(open_, std::string(WithoutClosingSlash(path)), std::move(fd))};
  }

 private:
  // A claim: the folder's descriptor, locked and held open for the calls in the folder until
  // the claim ends.
  class HeldFolder final : public FileLock {
   public:
    HeldFolder(OpenFolders& open, std::string folder, std::shared_ptr<const Descriptor> fd)
        : open_(open), folder_(std::move(folder)), fd_(std::move(fd)) {
      open_.Add(folder_, fd_);
    }
    ~HeldFolder() override { open_.Drop(folder_, fd_.get()); }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

   private:
    OpenFolders& open_;
    std::string folder_;
    std::shared_ptr<const Descriptor> fd_;
  };

  OpenFolders open_;
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace v4
