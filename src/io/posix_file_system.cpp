#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "io/errors.hpp"
#include "io/file_system.hpp"

namespace v4 {
namespace {

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) ThrowFileError("read", path_, errno);
    }
  }

 private:
  int fd_;
  std::string path_;
};

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowFileError("write", path_, errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void Sync() override {
    if (::fsync(fd_) != 0) ThrowFileError("write", path_, errno);
  }

  void Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) ThrowFileError("write", path_, errno);
  }

 private:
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
  std::vector<DirectoryEntry> List(const std::string& directory) override {
    std::vector<DirectoryEntry> entries;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return entries;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      EntryKind kind = EntryKind::kOther;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        std::string full = directory + "/" + name;
        if (::lstat(full.c_str(), &st) == 0) {
          type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
      }
      if (type == DT_REG) kind = EntryKind::kFile;
      if (type == DT_DIR) kind = EntryKind::kDirectory;
      entries.push_back({std::move(name), kind});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
  }

  std::optional<std::int64_t> FileSize(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      ThrowFileError("examine", path, errno);
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
  }

  bool IsDirectory(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::optional<std::uint64_t> DeviceOf(const std::string& path) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_dev);
  }

  bool IsReadableDirectory(const std::string& path) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    ::closedir(dir);
    return true;
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowFileError("read", path, errno);
    return std::make_unique<PosixInputFile>(fd, path);
  }

  std::string ReadTail(const std::string& path, std::size_t count) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowFileError("read", path, errno);
    std::string tail(count, '\0');
    off_t end = ::lseek(fd, 0, SEEK_END);
    off_t start = end > static_cast<off_t>(count) ? end - static_cast<off_t>(count) : 0;
    ssize_t n =
        end < 0 ? -1 : ::pread(fd, tail.data(), static_cast<std::size_t>(end - start), start);
    int error = errno;
    ::close(fd);
    if (n < 0) ThrowFileError("read", path, error);
    tail.resize(static_cast<std::size_t>(n));
    return tail;
  }

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::kAppend ? O_APPEND : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) ThrowFileError("write", path, errno);
    return std::make_unique<PosixOutputFile>(fd, path);
  }

  void Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      ThrowFileError("rename \"" + from + "\" to", to, errno);
    }
  }

  void Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowFileError("delete", path, errno);
  }

  void SyncDirectory(const std::string& directory) override {
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // nothing to make durable where the folder cannot be opened
    ::fsync(fd);
    ::close(fd);
  }

  void CreateDirectories(const std::string& path) override {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) ThrowFileError("create the folder", path, error.value());
  }

  void SyncFileSystemOf(const std::string& path) override {
    int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      // An existing lock file in a folder this user may only read still locks: flock needs no
      // write access.
      int refusal = errno;
      fd = ::open(path.c_str(), O_RDONLY | flags);
      if (fd < 0 && errno == ENOENT) errno = refusal;
    }
    if (fd < 0) {
      if (errno == ELOOP) ThrowDataError("cannot lock \"" + path + "\": it is a symbolic link");
      ThrowFileError("lock", path, errno);
    }
    auto lock = std::make_unique<PosixFileLock>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowFileError("lock", path, errno);
    if (!S_ISREG(st.st_mode)) ThrowDataError("cannot lock \"" + path + "\": it is no regular file");
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
      if (errno == EWOULDBLOCK) return nullptr;
      if (errno != EINTR) ThrowFileError("lock", path, errno);
    }
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace v4
