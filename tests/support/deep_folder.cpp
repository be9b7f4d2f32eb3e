/*
 * Makes, lists and removes folder chains whose full path may be longer than one system call takes,
 * for tests of such depths. On Windows every path is passed in the long form of win32::LongPath.
 * Elsewhere the constructor goes down by descriptors, one folder name per call, and keeps the last
 * descriptor for the alias. FilesIn and RemoveTree have one version per platform and need no
 * DeepFolder object, only a path.
 */
#include "support/deep_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "io/path_form.hpp"
#include "support/test_files.hpp"

#ifdef _WIN32
#include "io/win32_support.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace v4::test {

#ifdef _WIN32
namespace {

// Wine keeps every file at a path of the host system, so a path there ends where the host's
// does (4096 bytes on Linux, its own prefix included), far below what Windows takes.
constexpr std::size_t kLongestUnderWine = 3000;

// Wine's ntdll exports wine_get_version and that of Windows does not, so finding the export tells
// the two apart.
bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

DeepFolder::DeepFolder(const std::string& parent, int levels, int name_size) : path_(parent) {
  if (UnderWine()) {
    // Each level adds its name and one separator. With a parent of 40 characters and names of 200,
    // (3000 - 40) / 201 gives 14 levels, so 30 asked for become 14. The std::min keeps the
    // unsigned subtraction from wrapping when the parent alone is longer than the limit; then no
    // level is made.
    const std::size_t fit = (kLongestUnderWine - std::min(parent.size(), kLongestUnderWine)) /
                            (static_cast<std::size_t>(name_size) + 1);
    levels = std::min(levels, static_cast<int>(fit));
  }
  for (int level = 0; level < levels; ++level) {
    path_ += kPathSeparator +
             std::string(static_cast<std::size_t>(name_size), static_cast<char>('a' + level % 26));
    if (level == 0) top_ = path_;
    // A folder left by an earlier chain is taken as it is, so the same chain can be made twice.
    if (!::CreateDirectoryW(win32::LongPath(path_).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error("cannot make the folder " + path_ + ": " +
                               win32::ErrorText(::GetLastError()));
    }
  }
  // The long form reaches it in every call.
  alias_ = win32::Utf8(win32::LongPath(path_));
}

DeepFolder::~DeepFolder() = default;
#else
DeepFolder::DeepFolder(const std::string& parent, int levels, int name_size) : path_(parent) {
  fd_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < levels && fd_ >= 0; ++level) {
    const std::string name(static_cast<std::size_t>(name_size),
                           static_cast<char>('a' + level % 26));
    path_ += kPathSeparator + name;
    if (level == 0) top_ = path_;
    if (::mkdirat(fd_, name.c_str(), 0755) != 0 && errno != EEXIST) break;
    // The child is opened relative to its parent, so the parent's descriptor may be closed only
    // after this call. A failed open leaves -1 in fd_, which ends the loop and leads to the throw
    // below.
    const int next = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd_);
    fd_ = next;
  }
  if (fd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make the folder " + path_);
  }
  alias_ = "/proc/self/fd/" + std::to_string(fd_);
}

DeepFolder::~DeepFolder() {
  if (fd_ >= 0) ::close(fd_);
}
#endif

#ifdef _WIN32
namespace {

// The entries of a folder in the long form, "." and ".." left out; the standard library's
// folder walk does not take paths longer than MAX_PATH there.
std::vector<WIN32_FIND_DATAW> EntriesOf(const std::wstring& folder) {
  // The entries are gathered first and the search closed before the caller acts on them, as an
  // open search handle can keep a folder from being removed.
  std::vector<WIN32_FIND_DATAW> entries;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back(found);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return entries;
}

// Goes depth first, because RemoveDirectoryW takes only empty folders. Failed deletions are passed
// over here and show in RemoveTree's check of the top folder.
void RemoveBelow(const std::wstring& folder) {
  for (const WIN32_FIND_DATAW& entry : EntriesOf(folder)) {
    const std::wstring path = folder + L"\\" + entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      RemoveBelow(path);
      ::RemoveDirectoryW(path.c_str());
    } else {
      ::DeleteFileW(path.c_str());
    }
  }
}

}  // namespace

std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  const std::wstring long_folder = win32::LongPath(folder);
  for (const WIN32_FIND_DATAW& entry : EntriesOf(long_folder)) {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    files[win32::Utf8(entry.cFileName)] =
        ReadBytes(win32::Utf8(long_folder + L"\\" + entry.cFileName));
  }
  return files;
}

bool RemoveTree(const std::string& path) {
  const std::wstring tree = win32::LongPath(path);
  RemoveBelow(tree);
  ::RemoveDirectoryW(tree.c_str());
  const bool gone = ::GetFileAttributesW(tree.c_str()) == INVALID_FILE_ATTRIBUTES;
  EXPECT_TRUE(gone) << path << " is still there";
  return gone;
}
#else
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    files[name] = ReadBytes(folder + "/" + name);
  }
  return files;
}

// std::filesystem::remove_all walks by descriptors here, so no path length limits it.
bool RemoveTree(const std::string& path) {
  // With an error code the library reports failures here instead of throwing, so they become test
  // failures. A path that was never there sets no error and counts as removed.
  std::error_code error;
  std::filesystem::remove_all(path, error);
  EXPECT_FALSE(error) << path << ": " << error.message();
  // exists() also gives false when it cannot find out, so the error has to be clear as well before
  // the tree counts as gone.
  const bool gone = !std::filesystem::exists(path, error) && !error;
  EXPECT_TRUE(gone) << path << " is still there";
  return gone;
}
#endif

}  // namespace v4::test
