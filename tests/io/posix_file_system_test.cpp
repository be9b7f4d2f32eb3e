// The real file system at names the run does not own: a link, a FIFO, a socket, a device or a
// folder where a file is to be written, renamed, deleted or read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/file_system.hpp"
#include "support/deep_folder.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

enum class Kind { kFifo, kLinkToAFile, kDanglingLink, kFolder, kSocket, kDevice };

// Makes `kind` at `path`; a link leads to `outside` (which exists only for kLinkToAFile).
// False when the system does not let the test make it.
bool Make(Kind kind, const std::string& path, const std::string& outside) {
  switch (kind) {
    case Kind::kFifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case Kind::kLinkToAFile:
    case Kind::kDanglingLink:
      return ::symlink(outside.c_str(), path.c_str()) == 0;
    case Kind::kFolder:
      return ::mkdir(path.c_str(), 0755) == 0;
    case Kind::kSocket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.size() >= sizeof address.sun_path) return false;
      std::strcpy(address.sun_path, path.c_str());
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);
      return made;
    }
    case Kind::kDevice:
      // The null device: harmless even if it were written.
      return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  }
  return false;
}

struct HeldName {
  const char* name;
  Kind kind;
  const char* what;         // as the refusal names it
  const char* readFailure;  // the reason a read gives; nullptr: the read goes through the link
};

void PrintTo(const HeldName& c, std::ostream* out) { *out << c.name; }

class HeldNameTest : public ::testing::TestWithParam<HeldName> {};

// The same at a short path and in a folder deeper than the longest path the system takes in
// one call, where every call reaches the name by steps: the refusals hold there too.
TEST_P(HeldNameTest, EveryChangeIsRefusedWithoutBlockingOrFollowing) {
  const HeldName& c = GetParam();
  test::HangGuard guard(20);
  TempDir dir;
  const std::string outside = dir / "outside.txt";
  if (c.kind == Kind::kLinkToAFile) test::WriteBytes(outside, "outside\r\n");
  test::DeepFolder deep_folder(dir.path(), 30, 150);
  for (bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "beyond the longest path" : "at a short path");
    // `at` names a file as the run does; `seen` names the same by a short path, for checking.
    const std::string folder = deep ? deep_folder.path() : dir.path();
    const std::string alias = deep ? deep_folder.alias() : dir.path();
    auto at = [&](const std::string& name) { return folder + "/" + name; };
    auto seen = [&](const std::string& name) { return alias + "/" + name; };
    const std::string held = at("X4.txt");
    if (!Make(c.kind, seen("X4.txt"), outside)) {
      GTEST_SKIP() << "the system does not let the test make it";
    }
    test::WriteBytes(seen("X1.txt.partial"), "new\r\n");
    FileSystem& fs = SystemFileSystem();

    auto failure = [](const std::function<void()>& call) -> std::string {
      try {
        call();
      } catch (const ConversionError& error) {
        return error.what();
      }
      return "no failure";
    };
    const std::string is = std::string(c.what) + ", not a regular file";
    const std::string quoted = "\"" + held + "\"";
    EXPECT_EQ(failure([&] { fs.OpenWrite(held, WriteMode::kTruncate); }),
              "cannot write " + quoted + ": it is " + is);
    EXPECT_EQ(failure([&] { fs.OpenWrite(held, WriteMode::kAppend); }),
              "cannot write " + quoted + ": it is " + is);
    for (std::int64_t keep : {0, 3}) {
      EXPECT_EQ(failure([&] { fs.OpenWriteKeeping(held, keep); }),
                "cannot write " + quoted + ": it is " + is);
    }
    EXPECT_EQ(failure([&] { AppendLineToSharedFile(fs, held, "line\r\n", 1); }),
              "cannot write " + quoted + ": it is " + is);
    EXPECT_EQ(
        failure([&] { fs.Rename(at("X1.txt.partial"), held); }),
        "cannot rename \"" + at("X1.txt.partial") + "\" to " + quoted + ": the name is " + is);
    EXPECT_EQ(
        failure([&] { fs.Rename(held, at("X1.txt")); }),
        "cannot rename " + quoted + " to \"" + at("X1.txt") + "\": the file renamed is " + is);
    EXPECT_EQ(failure([&] { fs.Remove(held); }), "cannot delete " + quoted + ": it is " + is);
    // Deleting by name, letter case aside, reports what holds the name rather than pass it
    // over.
    EXPECT_EQ(failure([&] { RemoveFile(fs, at("x4.TXT")); }),
              "cannot delete " + quoted + ": it is " + is);
    if (c.readFailure != nullptr) {
      EXPECT_EQ(failure([&] { fs.OpenRead(held); }),
                "cannot read " + quoted + ": " + c.readFailure);
      EXPECT_EQ(failure([&] { fs.ReadTail(held, 10); }),
                "cannot read " + quoted + ": " + c.readFailure);
    } else {
      EXPECT_EQ(fs.ReadTail(held, 100), "outside\r\n");  // reading through a link changes nothing
    }

    // Everything is as it was: the name still held, the file a link leads to unchanged, the
    // missing one not made, the file to be renamed still there.
    struct stat st {};
    ASSERT_EQ(::lstat(seen("X4.txt").c_str(), &st), 0);
    EXPECT_EQ(c.kind == Kind::kLinkToAFile || c.kind == Kind::kDanglingLink, S_ISLNK(st.st_mode));
    EXPECT_EQ(test::Exists(outside), c.kind == Kind::kLinkToAFile);
    if (c.kind == Kind::kLinkToAFile) {
      EXPECT_EQ(test::ReadBytes(outside), "outside\r\n");
    }
    EXPECT_EQ(test::ReadBytes(seen("X1.txt.partial")), "new\r\n");
    EXPECT_FALSE(test::Exists(seen("X1.txt")));
  }
  EXPECT_TRUE(test::RemoveTree(deep_folder.top()));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HeldNameTest,
    ::testing::Values(
        HeldName{"Fifo", Kind::kFifo, "a FIFO", "it is a FIFO, not a regular file"},
        HeldName{"LinkToAFileOutside", Kind::kLinkToAFile, "a symbolic link", nullptr},
        HeldName{"DanglingLink", Kind::kDanglingLink, "a symbolic link",
                 "No such file or directory"},
        HeldName{"Folder", Kind::kFolder, "a folder", "it is a folder, not a regular file"},
        HeldName{"Socket", Kind::kSocket, "a socket", "it is a socket, not a regular file"},
        HeldName{"Device", Kind::kDevice, "a device", "it is a device, not a regular file"}),
    [](const auto& row) { return std::string(row.param.name); });

// A disk that fills up in the middle of a write takes part of the bytes; the write's failure
// cuts them off again, so an append leaves a shared list as it was. A file-size limit makes
// the system take only the first part, in a child process of its own.
// Writes `text` to the file `path` of the process's own namespace setup; false when it cannot.
bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// A folder on a file system mounted read-only is told so, and so is a folder below it; one
// elsewhere is not. The read-only mount is made in a child process, in namespaces of its own.
TEST(SystemFileSystem, TellsAFolderOnAFileSystemMountedReadOnly) {
  TempDir dir;
  std::filesystem::create_directories(dir / "ro/below");
  std::filesystem::create_directories(dir / "rw");
  EXPECT_FALSE(SystemFileSystem().IsOnReadOnlyVolume(dir / "rw"));
  EXPECT_FALSE(SystemFileSystem().IsOnReadOnlyVolume(dir / "ro/below"));
  constexpr int kNoMountHere = 77;
  const std::string ro = dir / "ro";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    struct statvfs volume {};
    if (::statvfs(ro.c_str(), &volume) != 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(kNoMountHere);
    }
    // A remount in a user namespace keeps the flags the mount is locked with.
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    if ((volume.f_flag & ST_NOSUID) != 0) flags |= MS_NOSUID;
    if ((volume.f_flag & ST_NODEV) != 0) flags |= MS_NODEV;
    if ((volume.f_flag & ST_NOEXEC) != 0) flags |= MS_NOEXEC;
    if ((volume.f_flag & ST_NOATIME) != 0) flags |= MS_NOATIME;
    if ((volume.f_flag & ST_NODIRATIME) != 0) flags |= MS_NODIRATIME;
    if ((volume.f_flag & ST_RELATIME) != 0) flags |= MS_RELATIME;
    if (::mount(nullptr, ro.c_str(), nullptr, flags, nullptr) != 0) ::_exit(kNoMountHere);
    FileSystem& fs = SystemFileSystem();
    const bool told = fs.IsOnReadOnlyVolume(ro) && fs.IsOnReadOnlyVolume(ro + "/below") &&
                      !fs.IsOnReadOnlyVolume(dir / "rw");
    ::_exit(told ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoMountHere) GTEST_SKIP() << "no read-only mount of its own here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SystemFileSystem, AFailedWriteLeavesNoPartOfItsBytes) {
  TempDir dir;
  const std::string path = dir / "KISHITU.TXT";
  test::WriteBytes(path, "0001,a\r\n");  // 8 bytes; the limit lets 4 more in
  ::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{12, 12};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    try {
      std::unique_ptr<OutputFile> file = SystemFileSystem().OpenWrite(path, WriteMode::kAppend);
      file->Write("0002,bcdef\r\n");
    } catch (const ConversionError& error) {
      ::_exit(std::string(error.what()) == "cannot write \"" + path + "\": File too large" ? 0 : 3);
    }
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ReadBytes(path), "0001,a\r\n");
}

TEST(SystemFileSystem, WritesAFileAnewOrAtItsEnd) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  test::WriteBytes(dir / "f.txt", "old content\r\n");
  std::unique_ptr<OutputFile> file = fs.OpenWrite(dir / "f.txt", WriteMode::kTruncate);
  file->Write("ab");
  file->Close();
  file = fs.OpenWrite(dir / "f.txt", WriteMode::kAppend);
  file->Write("cd");
  file->Close();
  file = fs.OpenWrite(dir / "g.txt", WriteMode::kAppend);
  file->Close();
  EXPECT_EQ(test::ReadBytes(dir / "f.txt"), "abcd");
  EXPECT_EQ(test::ReadBytes(dir / "g.txt"), "");
}

// While a folder is claimed, every call on a file in it, and on the folder itself, is made
// relative to the claim's descriptor: the system does not walk the path again, and the files go
// to the folder claimed even when another folder has taken its path meanwhile. Once the claim
// ends, the path is walked again; a folder below the claimed one is reached by its path.
TEST(SystemFileSystem, CallsInAClaimedFolderGoToTheFolderClaimed) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  std::filesystem::create_directories(dir / "set");
  test::WriteBytes(dir / "set/N1A.TXT", "layers");
  {
    FolderClaim claim = fs.ClaimFolder(dir / "set/");
    ASSERT_EQ(claim.state, FolderClaim::State::kClaimed);
    std::filesystem::rename(dir / "set", dir / "moved");
    std::filesystem::create_directories(dir / "set/sub");
    fs.OpenWrite(dir / "set/X4.txt", WriteMode::kTruncate)->Write("x4");
    fs.OpenWrite(dir / "set/X1.txt.partial", WriteMode::kTruncate)->Close();
    fs.Rename(dir / "set/X1.txt.partial", dir / "set/X1.txt");
    fs.Remove(dir / "set/N1A.TXT");
    fs.OpenWrite(dir / "set/sub/below.txt", WriteMode::kTruncate)->Close();
    EXPECT_EQ(fs.FileSize(dir / "set/X4.txt"), 2);
    EXPECT_EQ(fs.ReadTail(dir / "set/X4.txt", 1), "4");
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : fs.List(dir / "set")) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"X1.txt", "X4.txt"}));
    fs.SyncDirectory(dir / "set");
    EXPECT_EQ(fs.StampOf(dir / "set")->inode, fs.StampOf(dir / "moved")->inode);
  }
  EXPECT_EQ(test::ReadBytes(dir / "moved/X4.txt"), "x4");
  EXPECT_TRUE(test::Exists(dir / "moved/X1.txt"));
  EXPECT_FALSE(test::Exists(dir / "moved/N1A.TXT"));
  EXPECT_TRUE(test::Exists(dir / "set/sub/below.txt"));
  EXPECT_FALSE(test::Exists(dir / "set/X4.txt"));
  // The claim ended: the path leads to the folder now there.
  fs.OpenWrite(dir / "set/after.txt", WriteMode::kTruncate)->Close();
  EXPECT_TRUE(test::Exists(dir / "set/after.txt"));
  EXPECT_FALSE(test::Exists(dir / "moved/after.txt"));
}

// Folders nest deeper than the longest path the system takes in one call (PATH_MAX): 30 levels
// of 150-character names. Every call reaches what is there, and what it did is seen through a
// short path to the deepest folder.
TEST(SystemFileSystem, ReachesFilesAndFoldersBeyondTheLongestPathTheSystemTakes) {
  TempDir dir;
  test::DeepFolder deep(dir.path(), 30, 150);
  ASSERT_GT(deep.path().size(), static_cast<std::size_t>(PATH_MAX));
  FileSystem& fs = SystemFileSystem();
  const std::string folder = deep.path() + "/";
  const std::string seen = deep.alias() + "/";

  fs.CreateDirectories(folder + "made/below");
  fs.CreateDirectories(folder + "made/below");  // there already: nothing to do
  EXPECT_TRUE(std::filesystem::is_directory(seen + "made/below"));
  EXPECT_TRUE(fs.IsDirectory(folder + "made/below"));
  EXPECT_TRUE(fs.IsReadableDirectory(folder + "made/"));
  EXPECT_FALSE(fs.IsDirectory(folder + "absent"));

  std::unique_ptr<OutputFile> file = fs.OpenWrite(folder + "N1A.TXT", WriteMode::kTruncate);
  file->Write("first\r\n");
  file->Sync();
  file->Close();
  file = fs.OpenWrite(folder + "N1A.TXT", WriteMode::kAppend);
  file->Write("second\r\n");
  file->Close();
  EXPECT_EQ(test::ReadBytes(seen + "N1A.TXT"), "first\r\nsecond\r\n");
  file = fs.OpenWriteKeeping(folder + "N1A.TXT", 7);
  file->Write("2nd\r\n");
  file->Close();
  EXPECT_EQ(test::ReadBytes(seen + "N1A.TXT"), "first\r\n2nd\r\n");
  EXPECT_EQ(fs.FileSize(folder + "N1A.TXT"), 12);
  EXPECT_EQ(fs.FileSize(folder + "absent"), std::nullopt);
  std::unique_ptr<InputFile> input = fs.OpenRead(folder + "N1A.TXT");
  std::string read(64, '\0');
  read.resize(input->Read(read.data(), read.size()));
  EXPECT_EQ(read, "first\r\n2nd\r\n");
  EXPECT_EQ(input->Size(), 12);
  EXPECT_EQ(fs.ReadTail(folder + "N1A.TXT", 5), "2nd\r\n");

  struct stat st {};
  ASSERT_EQ(::stat((seen + "N1A.TXT").c_str(), &st), 0);
  EXPECT_EQ(fs.DeviceOf(folder), st.st_dev);
  std::optional<FileStamp> stamp = fs.StampOf(folder + "N1A.TXT");
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->inode, st.st_ino);
  EXPECT_EQ(stamp->size, 12);

  fs.Rename(folder + "N1A.TXT", folder + "made/X1.txt");
  test::WriteBytes(dir / "short.txt", "from a short path");
  fs.Rename(dir / "short.txt", folder + "made/moved.txt");
  EXPECT_FALSE(test::Exists(seen + "N1A.TXT"));
  EXPECT_EQ(test::ReadBytes(seen + "made/X1.txt"), "first\r\n2nd\r\n");
  EXPECT_EQ(test::ReadBytes(seen + "made/moved.txt"), "from a short path");
  std::vector<DirectoryEntry> entries = fs.List(folder + "made/");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "X1.txt");
  EXPECT_EQ(entries[0].kind, EntryKind::kFile);
  EXPECT_EQ(entries[1].name, "below");
  EXPECT_EQ(entries[1].kind, EntryKind::kDirectory);
  EXPECT_EQ(entries[2].name, "moved.txt");
  EXPECT_TRUE(fs.List(folder + "absent/").empty());
  fs.SyncDirectory(folder + "made/");
  fs.SyncFileSystemOf(folder);

  {
    std::unique_ptr<FileLock> lock = fs.TryLockFile(folder + "made/lock");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(fs.TryLockFile(folder + "made/lock"), nullptr);  // held by the first
  }
  EXPECT_NE(fs.TryLockFile(folder + "made/lock"), nullptr);  // given up with it

  fs.Remove(folder + "made/X1.txt");
  EXPECT_FALSE(test::Exists(seen + "made/X1.txt"));

  // A symbolic link on the way to a name is not followed, there as for the name itself.
  std::filesystem::create_directories(dir / "outside");
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (seen + "link").c_str()), 0);
  EXPECT_TRUE(test::FailsNaming([&] { fs.OpenWrite(folder + "link/f.txt", WriteMode::kAppend); },
                                folder + "link/f.txt", std::strerror(ELOOP)));
  // Neither is a listing through it taken for a folder that is not there.
  EXPECT_TRUE(test::FailsNaming([&] { fs.List(folder + "link/sub/"); }, folder + "link/sub/",
                                std::strerror(ELOOP)));
  EXPECT_TRUE(
      test::FailsNaming([&] { fs.CreateDirectories(folder + "link/new"); }, folder + "link/new"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));

  EXPECT_TRUE(test::RemoveTree(deep.top()));
}

}  // namespace
}  // namespace v4
