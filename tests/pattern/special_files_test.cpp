// A whole run where a name it writes is held by a FIFO, a link leading out of the drive, a
// socket, a device or a folder: the run ends with one line naming the file, never blocks,
// writes nothing outside the drive and the pattern directory and corrupts nothing, so that
// once the name is cleared a rerun finishes as one uninterrupted run.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>

#include "io/errors.hpp"
#include "pattern/run_tree.hpp"
#include "run/startup.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;
using Tree = std::map<std::string, std::string>;

constexpr const char* kVictim = "outside/victim.txt";
constexpr const char* kAbsent = "outside/absent.txt";

// The tree of the run with the steps that write through temporary names as well: "N12.tmp"
// with its copy to "X12.TXT", and the copy of "N5.hed" to "X5.hed". Beside it a folder outside
// the drive and the pattern directory that links may lead to.
void BuildTreeWithCopies(const std::string& root) {
  test::BuildRunTree(root);
  test::WriteCp932(root + "/drive/a/N12.TXT", "1,1.5,地下水\n2,,確認\n");
  test::WriteCp932(root + "/drive/a/N5.TXT", "1,1.00,10,30,1,2,3,4,5,6\n");
  test::WriteCp932(root + "/drive/a/N5.hed", "見出し\n");
  test::WriteBytes(root + "/" + kVictim, "not the run's\r\n");
}

enum class Kind { kFifo, kLinkOutside, kDanglingLinkOutside, kSocket, kFolder, kDevice };

bool Make(Kind kind, const std::string& root, const std::string& path) {
  switch (kind) {
    case Kind::kFifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case Kind::kLinkOutside:
      return ::symlink((root + "/" + kVictim).c_str(), path.c_str()) == 0;
    case Kind::kDanglingLinkOutside:
      return ::symlink((root + "/" + kAbsent).c_str(), path.c_str()) == 0;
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
    case Kind::kFolder:
      return ::mkdir(path.c_str(), 0755) == 0;
    case Kind::kDevice:
      return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  }
  return false;
}

std::string WithRoot(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) {
    text.replace(at, 6, root);
  }
  return text;
}

const Tree& UninterruptedRun() {
  static const Tree tree = [] {
    TempDir dir;
    BuildTreeWithCopies(dir.path());
    test::RunConversion(SystemFileSystem(), dir.path());
    return test::Snapshot(dir.path());
  }();
  return tree;
}

struct HeldName {
  const char* name;
  const char* path;  // in the tree
  Kind kind;
  const char* message;  // "{root}" stands for the tree's folder
};

void PrintTo(const HeldName& c, std::ostream* out) { *out << c.name; }

class HeldNameRunTest : public ::testing::TestWithParam<HeldName> {};

TEST_P(HeldNameRunTest, EndsWithOneLineAndWritesNothingThrough) {
  const HeldName& c = GetParam();
  test::HangGuard guard(60);
  const Tree& expected = UninterruptedRun();
  TempDir dir;
  BuildTreeWithCopies(dir.path());
  const std::string held = dir / c.path;
  if (!Make(c.kind, dir.path(), held)) GTEST_SKIP() << "the system does not let the test make it";
  const auto held_kind = std::filesystem::symlink_status(held).type();

  std::string message;
  try {
    test::RunConversion(SystemFileSystem(), dir.path());
  } catch (const ConversionError& error) {
    message = error.what();
  }
  EXPECT_EQ(message, WithRoot(c.message, dir.path()));

  // Nothing outside was written or made, the name is held as before, and no file of the run is
  // a link.
  const Tree after = test::Snapshot(dir.path());
  EXPECT_EQ(test::Snapshot(dir / "outside"), (Tree{{"victim.txt", "not the run's\r\n"}}));
  EXPECT_EQ(std::filesystem::symlink_status(held).type(), held_kind);
  for (const auto& [name, content] : after) {
    if (name != c.path) {
      EXPECT_EQ(content.rfind("symbolic link", 0), std::string::npos) << name;
    }
  }

  // Cleared, the name is written by a rerun, which finishes as one uninterrupted run.
  std::filesystem::remove(held);
  test::RunConversion(SystemFileSystem(), dir.path());
  const Tree rerun = test::Snapshot(dir.path());
  for (const auto& [name, bytes] : expected) {
    auto found = rerun.find(name);
    EXPECT_TRUE(found != rerun.end() && found->second == bytes) << name << " differs";
  }
  for (const auto& [name, bytes] : rerun) {
    EXPECT_TRUE(expected.count(name)) << name << " is left over";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, HeldNameRunTest,
    ::testing::Values(
        HeldName{"FifoAtATarget", "drive/a/X4.txt", Kind::kFifo,
                 "cannot write \"{root}/drive/a/X4.txt\": it is a FIFO, not a regular file"},
        HeldName{"FifoAtATemporaryOfTheSharedFiles", "new/KISHITU.TXT.v4new", Kind::kFifo,
                 "cannot delete \"{root}/new/KISHITU.TXT.v4new\": it is a FIFO, not a regular "
                 "file"},
        HeldName{"FifoAtATemporaryOfADataSet", "drive/a/N12.tmp", Kind::kFifo,
                 "cannot write \"{root}/drive/a/N12.tmp\": it is a FIFO, not a regular file"},
        HeldName{"LinkOutsideAtATarget", "drive/a/X4.txt", Kind::kLinkOutside,
                 "cannot write \"{root}/drive/a/X4.txt\": it is a symbolic link, not a regular "
                 "file"},
        HeldName{"LinkOutsideAtTheUnfinishedMarker", "drive/a/X1.txt.partial", Kind::kLinkOutside,
                 "cannot write \"{root}/drive/a/X1.txt.partial\": it is a symbolic link, not a "
                 "regular file"},
        HeldName{"LinkOutsideAtACopy", "drive/a/X5.hed", Kind::kLinkOutside,
                 "cannot write \"{root}/drive/a/X5.hed\": it is a symbolic link, not a "
                 "regular file"},
        HeldName{"DanglingLinkAtACopy", "drive/a/X12.TXT", Kind::kDanglingLinkOutside,
                 "cannot write \"{root}/drive/a/X12.TXT\": it is a symbolic link, not a "
                 "regular file"},
        HeldName{"DanglingLinkAtTheMarker", "drive/b/X1.txt", Kind::kDanglingLinkOutside,
                 "cannot rename \"{root}/drive/b/X1.txt.partial\" to \"{root}/drive/b/X1.txt\": "
                 "the name is a symbolic link, not a regular file"},
        HeldName{"FifoAtTheChangeRecord", "new/V4CONVERT.JNL", Kind::kFifo,
                 "cannot rename \"{root}/new/V4CONVERT.JNL.TMP\" to \"{root}/new/V4CONVERT.JNL\": "
                 "the name is a FIFO, not a regular file"},
        HeldName{"SocketAtATarget", "drive/a/X4.txt", Kind::kSocket,
                 "cannot write \"{root}/drive/a/X4.txt\": it is a socket, not a regular file"},
        HeldName{"FolderAtATarget", "drive/a/X4.txt", Kind::kFolder,
                 "cannot write \"{root}/drive/a/X4.txt\": it is a folder, not a regular file"},
        HeldName{"DeviceAtATarget", "drive/a/X4.txt", Kind::kDevice,
                 "cannot write \"{root}/drive/a/X4.txt\": it is a device, not a regular file"}),
    [](const auto& row) { return std::string(row.param.name); });

// A FIFO where a source is looked for is no file: the data set is converted without it, and a
// FIFO marker makes no data set. Neither read blocks.
TEST(SpecialFiles, AFifoWhereASourceIsExpectedCountsAsNoFile) {
  test::HangGuard guard(60);
  TempDir dir;
  test::BuildRunTree(dir.path());
  std::filesystem::remove(dir / "drive/a/N4.TXT");
  ASSERT_EQ(::mkfifo((dir / "drive/a/N4.TXT").c_str(), 0644), 0);
  std::filesystem::remove(dir / "drive/b/N1A.TXT");
  ASSERT_EQ(::mkfifo((dir / "drive/b/N1A.TXT").c_str(), 0644), 0);
  test::RunConversion(SystemFileSystem(), dir.path());
  EXPECT_TRUE(test::Exists(dir / "drive/a/X1.txt"));
  EXPECT_FALSE(test::Exists(dir / "drive/a/X4.txt"));
  EXPECT_FALSE(test::Exists(dir / "drive/b/X1.txt"));
}

// Start-up leaves an absent settings file behind empty, so the user finds where the setting
// goes. A name held by something else is not made a file: start-up refuses as for an absent
// setting, without blocking and without writing where a link leads.
TEST(SpecialFiles, StartUpRefusesASettingsFileThatIsNoFile) {
  for (Kind kind : {Kind::kFifo, Kind::kDanglingLinkOutside, Kind::kLinkOutside, Kind::kFolder}) {
    test::HangGuard guard(20);
    TempDir dir;
    BuildTreeWithCopies(dir.path());
    const std::string settings = dir / "settings/Patdat32.ini";
    std::filesystem::remove(settings);
    ASSERT_TRUE(Make(kind, dir.path(), settings));
    ConversionState state(SystemFileSystem());
    state.settingsDir = dir / "settings";
    EXPECT_EQ(StartUp(state), StartupResult::kNoNewPatternDir) << static_cast<int>(kind);
    EXPECT_EQ(test::ReadBytes(dir / kVictim), "not the run's\r\n");
    EXPECT_FALSE(test::Exists(dir / kAbsent));
    struct stat st {};
    ASSERT_EQ(::lstat(settings.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "settings"), {}), 2);
  }
}

}  // namespace
}  // namespace v4
