// The file system on Windows: the seam of file_system.hpp on the wide-character Win32 calls.
// Paths arrive in UTF-8 and reach the system in the long form of win32::LongPath, so names in
// any script and paths longer than MAX_PATH work alike. Files are opened sharing reading,
// writing and deleting with other handles, as files on Linux are.

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <mutex>
#include <thread>
#include <vector>

#include "io/errors.hpp"
#include "io/file_system.hpp"
#include "io/path_form.hpp"
#include "io/win32_support.hpp"

namespace v4 {
namespace {

using win32::LongPath;
using win32::ThrowError;
using win32::UniqueHandle;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A single ReadFile or WriteFile moves at most this much.
constexpr std::size_t kMostPerCall = 1u << 30;

// Another program (a virus scanner, an indexer, a backup) may hold a file for a moment; a
// rename or a delete it blocks is tried again for this long before the run ends with the
// system's reason.
constexpr auto kHeldFileWait = std::chrono::seconds(2);

bool IsNoSuchFile(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:  // a folder along the path is a file
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:  // a drive without its disc
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

bool MayBeHeldByAnotherProgram(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

// A link or junction: an entry that names another place ("name surrogate" reparse points).
// Other reparse points (files kept in the cloud, deduplicated files) are files and folders of
// their own.
bool IsLink(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
}

// The handle of an existing file or folder, links followed, for examining it only.
UniqueHandle OpenForExamining(const std::wstring& path) {
  return UniqueHandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Runs `attempt` until it succeeds, fails for a reason no other program causes, or
// kHeldFileWait has passed; gives the last error, 0 after a success.
template <typename Attempt>
DWORD WithRetryWhileHeld(Attempt attempt, const std::wstring& held_path) {
  const auto give_up = std::chrono::steady_clock::now() + kHeldFileWait;
  auto pause = std::chrono::milliseconds(10);
  for (;;) {
    if (attempt()) return 0;
    DWORD error = ::GetLastError();
    if (!MayBeHeldByAnotherProgram(error) || std::chrono::steady_clock::now() >= give_up) {
      return error;
    }
    if (error == ERROR_ACCESS_DENIED) {
      // Denied for good where the file is read-only or a folder: no waiting helps there.
      DWORD attributes = ::GetFileAttributesW(held_path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return error;
      }
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
}

std::string AfterWaiting(DWORD error) {
  std::string reason = win32::ErrorText(error);
  if (MayBeHeldByAnotherProgram(error)) {
    reason += " (still so after trying again for " +
              std::to_string(std::chrono::seconds(kHeldFileWait).count()) + " seconds)";
  }
  return reason;
}

// The stamp of the open file or folder `handle`; nothing for a device or when it cannot be
// told. The volume serial number and file index tell which file or folder it is; the last write
// time changes with its content, or with the entries of a folder; the change time with both.
std::optional<FileStamp> StampOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return std::nullopt;
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return std::nullopt;
  }
  auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
  FileStamp stamp;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.inode = join(info.nFileIndexHigh, info.nFileIndexLow);
  stamp.size = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? 0
                   : static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow));
  stamp.modifiedNs = static_cast<std::int64_t>(
      join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) * 100);
  stamp.changedNs = static_cast<std::int64_t>(basic.ChangeTime.QuadPart) * 100;
  return stamp;
}

class Win32InputFile final : public InputFile {
 public:
  Win32InputFile(UniqueHandle handle, std::string path)
      : handle_(std::move(handle)), path_(std::move(path)) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    DWORD read = 0;
    if (!::ReadFile(handle_.Get(), buffer, static_cast<DWORD>(std::min(size, kMostPerCall)), &read,
                    nullptr)) {
      ThrowError("read", path_, ::GetLastError());
    }
    return read;
  }

  std::int64_t Size() override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_.Get(), &size)) ThrowError("read", path_, ::GetLastError());
    return static_cast<std::int64_t>(size.QuadPart);
  }

  // Asked of the handle: whoever keeps what it reads asks before reading.
  std::optional<FileStamp> Stamp() override { return StampOfHandle(handle_.Get()); }

 private:
  UniqueHandle handle_;
  std::string path_;
};

class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(UniqueHandle handle, std::string path)
      : handle_(std::move(handle)), path_(std::move(path)) {}

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      if (!::WriteFile(handle_.Get(), bytes.data(),
                       static_cast<DWORD>(std::min(bytes.size(), kMostPerCall)), &written,
                       nullptr)) {
        ThrowError("write", path_, ::GetLastError());
      }
      bytes.remove_prefix(written);
    }
  }

  void Sync() override {
    if (!::FlushFileBuffers(handle_.Get())) ThrowError("write", path_, ::GetLastError());
  }

  void Close() override {
    if (!handle_.Close()) ThrowError("write", path_, ::GetLastError());
  }

 private:
  UniqueHandle handle_;
  std::string path_;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::vector<DirectoryEntry> List(const std::string& directory) override {
    std::vector<DirectoryEntry> entries;
    std::wstring pattern = LongPath(directory.empty() ? "." : directory);
    pattern += pattern.back() == L'\\' ? L"*" : L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
      // A folder that is not there (or holds nothing at all, as a drive's root may) lists
      // empty; one that is there but cannot be listed is a failure.
      const DWORD error = ::GetLastError();
      if (IsNoSuchFile(error)) return entries;
      ThrowError("list the folder", directory, error);
    }
    do {
      std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      EntryKind kind = EntryKind::kOther;
      if (IsLink(found.dwFileAttributes, found.dwReserved0)) {
        kind = EntryKind::kOther;
      } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind = EntryKind::kDirectory;
      } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0) {
        kind = EntryKind::kFile;
      }
      entries.push_back({win32::Utf8(name), kind});
    } while (::FindNextFileW(search, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) ThrowError("list the folder", directory, error);
    // In byte order of the UTF-8 names, as on Linux, so both walk a drive in the same order.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
  }

  std::optional<std::int64_t> FileSize(const std::string& path) override {
    const std::wstring long_path = LongPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(long_path.c_str(), GetFileExInfoStandard, &data)) {
      DWORD error = ::GetLastError();
      if (IsNoSuchFile(error)) return std::nullopt;
      ThrowError("examine", path, error);
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A link: the size of what it leads to, as on Linux.
      UniqueHandle handle = OpenForExamining(long_path);
      BY_HANDLE_FILE_INFORMATION info;
      if (!handle.IsValid()) {
        DWORD error = ::GetLastError();
        if (IsNoSuchFile(error)) return std::nullopt;
        ThrowError("examine", path, error);
      }
      if (!::GetFileInformationByHandle(handle.Get(), &info)) {
        ThrowError("examine", path, ::GetLastError());
      }
      data.dwFileAttributes = info.dwFileAttributes;
      data.nFileSizeHigh = info.nFileSizeHigh;
      data.nFileSizeLow = info.nFileSizeLow;
    }
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                     data.nFileSizeLow);
  }

  bool IsDirectory(const std::string& path) override {
    const std::wstring long_path = LongPath(path);
    DWORD attributes = ::GetFileAttributesW(long_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      UniqueHandle handle = OpenForExamining(long_path);
      BY_HANDLE_FILE_INFORMATION info;
      if (!handle.IsValid() || !::GetFileInformationByHandle(handle.Get(), &info)) return false;
      attributes = info.dwFileAttributes;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // The volume serial number: folders with the same one lie on the same drive.
  // Nothing when no folder is there; one that is there but cannot be examined is a failure.
  std::optional<std::uint64_t> DeviceOf(const std::string& path) override {
    UniqueHandle handle = OpenForExamining(LongPath(path));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.IsValid()) {
      const DWORD error = ::GetLastError();
      if (IsNoSuchFile(error)) return std::nullopt;
      ThrowError("examine", path, error);
    }
    if (!::GetFileInformationByHandle(handle.Get(), &info)) {
      ThrowError("examine", path, ::GetLastError());
    }
    return info.dwVolumeSerialNumber;
  }

  std::optional<FileStamp> StampOf(const std::string& path) override {
    UniqueHandle handle = OpenForExamining(LongPath(path.empty() ? std::string(".") : path));
    if (!handle.IsValid()) return std::nullopt;
    return StampOfHandle(handle.Get());
  }

  bool IsReadableDirectory(const std::string& path) override {
    if (!IsDirectory(path)) return false;
    std::wstring pattern = LongPath(path);
    pattern += pattern.back() == L'\\' ? L"*" : L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    ::FindClose(search);
    return true;
  }

  // The flags of the volume the folder lies on (a link is followed to its target's).
  bool IsOnReadOnlyVolume(const std::string& path) override {
    UniqueHandle handle = OpenForExamining(LongPath(path.empty() ? std::string(".") : path));
    DWORD flags = 0;
    if (!handle.IsValid() || !::GetVolumeInformationByHandleW(handle.Get(), nullptr, 0, nullptr,
                                                              nullptr, &flags, nullptr, 0)) {
      return false;
    }
    return (flags & FILE_READ_ONLY_VOLUME) != 0;
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    return std::make_unique<Win32InputFile>(OpenForReading(path), path);
  }

  std::string ReadTail(const std::string& path, std::size_t count) override {
    UniqueHandle handle = OpenForReading(path);
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle.Get(), &size)) ThrowError("read", path, ::GetLastError());
    const auto end = static_cast<std::uint64_t>(size.QuadPart);
    const std::uint64_t start = end > count ? end - count : 0;
    std::string tail(static_cast<std::size_t>(end - start), '\0');
    std::size_t done = 0;
    while (done < tail.size()) {
      // A read at a given offset, as pread is on Linux.
      OVERLAPPED at{};
      const std::uint64_t offset = start + done;
      at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD read = 0;
      if (!::ReadFile(handle.Get(), tail.data() + done,
                      static_cast<DWORD>(std::min(tail.size() - done, kMostPerCall)), &read, &at)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) break;
        ThrowError("read", path, error);
      }
      if (read == 0) break;
      done += read;
    }
    tail.resize(done);
    return tail;
  }

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override {
    // An append handle has FILE_APPEND_DATA alone, so that every write lands at the end, as
    // with O_APPEND on Linux.
    const DWORD access =
        mode == WriteMode::kAppend ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE;
    const DWORD disposition = mode == WriteMode::kAppend ? OPEN_ALWAYS : CREATE_ALWAYS;
    UniqueHandle handle(::CreateFileW(LongPath(path).c_str(), access, kShareAll, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsValid()) ThrowError("write", path, ::GetLastError());
    {
      std::lock_guard lock(writtenMutex_);
      written_.push_back(path);
    }
    return std::make_unique<Win32OutputFile>(std::move(handle), path);
  }

  // Cuts the file behind its kept bytes once it is open and known to have them; the writes go
  // on from there, as every write after the open goes to the handle's position.
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path,
                                               std::int64_t keep) override {
    // A file that is not there is created only when nothing of it is to be kept.
    UniqueHandle handle(::CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                      keep == 0 ? OPEN_ALWAYS : OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsValid()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) ThrowShorterThanKept(path, 0, keep);
      ThrowError("write", path, error);
    }
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle.Get(), &size)) ThrowError("write", path, ::GetLastError());
    if (size.QuadPart < keep) ThrowShorterThanKept(path, size.QuadPart, keep);
    LARGE_INTEGER at;
    at.QuadPart = keep;
    if (!::SetFilePointerEx(handle.Get(), at, nullptr, FILE_BEGIN) ||
        (size.QuadPart > keep && !::SetEndOfFile(handle.Get()))) {
      ThrowError("write", path, ::GetLastError());
    }
    {
      std::lock_guard lock(writtenMutex_);
      written_.push_back(path);
    }
    return std::make_unique<Win32OutputFile>(std::move(handle), path);
  }

  void Rename(const std::string& from, const std::string& to) override {
    const std::wstring long_from = LongPath(from);
    const std::wstring long_to = LongPath(to);
    // MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
    DWORD error = WithRetryWhileHeld(
        [&] {
          return ::MoveFileExW(long_from.c_str(), long_to.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        },
        long_to);
    if (error != 0) {
      const std::string operation = "rename \"" + NativePath(from) + "\" to";
      ThrowFileError(operation, to, AfterWaiting(error));
    }
  }

  void Remove(const std::string& path) override {
    const std::wstring long_path = LongPath(path);
    DWORD error =
        WithRetryWhileHeld([&] { return ::DeleteFileW(long_path.c_str()) != 0; }, long_path);
    if (error != 0 && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      ThrowFileError("delete", path, AfterWaiting(error));
    }
  }

  void RemoveFolder(const std::string& path) override {
    const std::wstring long_path = LongPath(path);
    DWORD error =
        WithRetryWhileHeld([&] { return ::RemoveDirectoryW(long_path.c_str()) != 0; }, long_path);
    if (error != 0 && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      ThrowFileError("delete the folder", path, AfterWaiting(error));
    }
  }

  void SyncDirectory(const std::string& directory) override {
    // The renames went to the disk already (MOVEFILE_WRITE_THROUGH); flushing the folder as
    // well is done where the system allows it, and nothing is lost where it does not.
    UniqueHandle handle(::CreateFileW(LongPath(directory.empty() ? "." : directory).c_str(),
                                      GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.IsValid()) ::FlushFileBuffers(handle.Get());
  }

  // Windows has no sync of a whole drive that an ordinary user may call; the equivalent is to
  // flush the buffers of every file written since the last drive sync, so that the call still
  // makes all of them durable at once, before the marker that relies on them takes its name.
  void SyncFileSystemOf(const std::string& /*folder*/) override {
    std::vector<std::string> written;
    {
      std::lock_guard lock(writtenMutex_);
      written.swap(written_);
    }
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    for (const std::string& path : written) {
      UniqueHandle handle(::CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!handle.IsValid()) {
        const DWORD error = ::GetLastError();
        if (IsNoSuchFile(error)) continue;  // renamed or deleted since: its new name was synced
        ThrowError("write", path, error);
      }
      if (!::FlushFileBuffers(handle.Get())) ThrowError("write", path, ::GetLastError());
    }
  }

  // An exclusive lock on the whole file, given up when the handle closes, as when the process
  // ends however it ends.
  std::unique_ptr<FileLock> TryLockFile(const std::string& path) override {
    UniqueHandle handle(::CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    if (!handle.IsValid()) {
      // An existing lock file in a folder this user may only read still locks.
      handle = UniqueHandle(::CreateFileW(LongPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!handle.IsValid()) ThrowError("lock", path, ::GetLastError());
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(handle.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      MAXDWORD, MAXDWORD, &whole)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return nullptr;
      ThrowError("lock", path, error);
    }
    return std::make_unique<Win32FileLock>(std::move(handle));
  }

  // Windows locks no folder, so the claim is a named object of this session, named after the
  // folder's volume and file number: a second claim of the same folder finds it there. The
  // folder itself is held open without delete sharing meanwhile, so that it is neither removed
  // nor renamed under the run.
  FolderClaim ClaimFolder(const std::string& path) override {
    UniqueHandle folder(::CreateFileW(
        LongPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder.IsValid()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
      // Someone holds the folder open to remove or rename it.
      if (error == ERROR_SHARING_VIOLATION) return {FolderClaim::State::kInUse, nullptr};
      ThrowError("lock", path, error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder.Get(), &info)) {
      ThrowError("lock", path, ::GetLastError());
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return {};
    }
    wchar_t name[96];
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\v4convert-folder-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    UniqueHandle claim(::CreateMutexW(nullptr, FALSE, name));
    if (!claim.IsValid()) ThrowError("lock", path, ::GetLastError());
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return {FolderClaim::State::kInUse, nullptr};
    return {FolderClaim::State::kClaimed,
            std::make_unique<Win32FolderClaim>(std::move(folder), std::move(claim))};
  }

  void CreateDirectories(const std::string& path) override {
    const std::wstring long_path = LongPath(path);
    if (DWORD error = CreateFolderAndParents(long_path); error != 0) {
      ThrowError("create the folder", path, error);
    }
  }

 private:
  class Win32FileLock final : public FileLock {
   public:
    explicit Win32FileLock(UniqueHandle handle) : handle_(std::move(handle)) {}

   private:
    UniqueHandle handle_;
  };

  class Win32FolderClaim final : public FileLock {
   public:
    Win32FolderClaim(UniqueHandle folder, UniqueHandle claim)
        : folder_(std::move(folder)), claim_(std::move(claim)) {}

   private:
    UniqueHandle folder_;
    UniqueHandle claim_;
  };

  // The files written since the last SyncFileSystemOf.
  std::mutex writtenMutex_;
  std::vector<std::string> written_;

  static UniqueHandle OpenForReading(const std::string& path) {
    UniqueHandle handle(::CreateFileW(LongPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.IsValid()) ThrowError("read", path, ::GetLastError());
    return handle;
  }

  // Creates a folder (a path in the long form) and the folders above it that are missing;
  // gives the error, 0 when the folder is there.
  static DWORD CreateFolderAndParents(const std::wstring& long_path) {
    if (::CreateDirectoryW(long_path.c_str(), nullptr)) return 0;
    DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
      DWORD attributes = ::GetFileAttributesW(long_path.c_str());
      return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                 ? 0
                 : ERROR_ALREADY_EXISTS;
    }
    if (error != ERROR_PATH_NOT_FOUND) return error;
    const std::size_t parent_end = long_path.find_last_of(L'\\');
    // "\\?\C:\" and "\\?\UNC\server\share" are roots: nothing above them to create.
    if (parent_end == std::wstring::npos || parent_end < 7) return error;
    if (DWORD parent_error = CreateFolderAndParents(long_path.substr(0, parent_end));
        parent_error != 0) {
      return parent_error;
    }
    if (::CreateDirectoryW(long_path.c_str(), nullptr)) return 0;
    error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS ? 0 : error;
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem file_system;
  return file_system;
}

}  // namespace v4
