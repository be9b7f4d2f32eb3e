// What only the Windows file system does: the long form of paths at the Win32 calls, a drive
// given alone, and a rename that another program blocks for a moment.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "io/errors.hpp"
#include "io/file_system.hpp"
#include "io/win32_support.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

// GetCurrentDirectoryW returns the count of characters without the closing null when the path
// fits, so the string is cut at that length. A failure returns 0 and gives an empty string.
std::wstring CurrentDirectory() {
  wchar_t buffer[4096];
  DWORD length = ::GetCurrentDirectoryW(4096, buffer);
  return std::wstring(buffer, length);
}

TEST(Win32Paths, ReachTheSystemInTheLongForm) {
  // Behind the "\\?\" prefix Windows takes a path literally, so "/", "." and ".." have to be
  // worked out before it is added. A path that already has the prefix passes through with its ".."
  // in place. The byte 0x80, which is no valid UTF-8 here, becomes 0xDC00 + 0x80 = 0xDC80.
  struct Case {
    const char* path;
    std::wstring expected;
  } cases[] = {
      {"C:\\data\\site", L"\\\\?\\C:\\data\\site"},
      {"C:/data/site/", L"\\\\?\\C:\\data\\site"},  // "/" separates as well
      {"C:\\data/site\\\\N1A.TXT", L"\\\\?\\C:\\data\\site\\N1A.TXT"},
      {"C:", L"\\\\?\\C:\\"},  // a drive alone is its root
      {"C:\\", L"\\\\?\\C:\\"},
      {"C:/", L"\\\\?\\C:\\"},
      {"C:\\data\\..\\other\\.\\N1A.TXT", L"\\\\?\\C:\\other\\N1A.TXT"},
      {"C:\\..\\data", L"\\\\?\\C:\\data"},              // nothing above the root
      {"C:\\data\\name. ", L"\\\\?\\C:\\data\\name. "},  // names are kept as they stand
      {"\\\\server\\share\\data", L"\\\\?\\UNC\\server\\share\\data"},
      {"//server/share", L"\\\\?\\UNC\\server\\share\\"},
      {"\\\\?\\C:\\as\\given\\..", L"\\\\?\\C:\\as\\given\\.."},
      {"C:\\表\\ソフト", L"\\\\?\\C:\\\u8868\\\u30BD\u30D5\u30C8"},
      {"C:\\odd\x80", std::wstring(L"\\\\?\\C:\\odd") + wchar_t(0xDC80)},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::LongPath(c.path), c.expected) << c.path;

  // Relative paths start from the current folder, "\..." from its drive's root.
  const std::wstring current = CurrentDirectory();
  // Three characters are the least a drive's root such as "C:\" has, so the first two can be taken
  // as the drive below.
  ASSERT_GE(current.size(), 3u);
  EXPECT_EQ(win32::LongPath("site\\N1A.TXT"), L"\\\\?\\" + current + L"\\site\\N1A.TXT");
  EXPECT_EQ(win32::LongPath("\\data"), L"\\\\?\\" + current.substr(0, 2) + L"\\data");
}

// To Win32 a bare "C:" is the current folder of that drive. The test makes a new, empty folder
// current there, so a listing that followed the Win32 meaning would come back empty.
TEST(Win32Paths, ADriveGivenAloneMeansItsRootNotItsCurrentFolder) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  const std::string drive = dir.path().substr(0, 2);  // "C:"
  ASSERT_EQ(drive[1], ':');
  fs.CreateDirectories(dir / "elsewhere");
  const std::wstring before = CurrentDirectory();
  ASSERT_TRUE(::SetCurrentDirectoryW(win32::Wide(dir / "elsewhere").c_str()));
  // The results are only collected here and checked after the old folder is current again, so a
  // failed check cannot leave the process in the temporary folder, which Windows would then refuse
  // to delete.
  const std::vector<DirectoryEntry> alone = fs.List(drive);
  const std::vector<DirectoryEntry> root = fs.List(drive + "\\");
  const bool readable = fs.IsReadableDirectory(drive);
  ::SetCurrentDirectoryW(before.c_str());
  EXPECT_FALSE(alone.empty());
  ASSERT_EQ(alone.size(), root.size());
  for (std::size_t i = 0; i < alone.size(); ++i) EXPECT_EQ(alone[i].name, root[i].name);
  EXPECT_TRUE(readable);
}

// Opens a file the way a program that shares nothing does, as a virus scanner may.
win32::UniqueHandle Hold(const std::string& path) {
  // Share mode 0 makes other opens of the file, and a rename onto it, fail until this handle is
  // closed.
  return win32::UniqueHandle(::CreateFileW(win32::LongPath(path).c_str(), GENERIC_READ, 0, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(Win32Renames, ARenameBlockedForAMomentIsTriedAgain) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  test::WriteBytes(dir / "KSPAT.DAT", "old");
  test::WriteBytes(dir / "KSPAT.DAT.new", "new");
  win32::UniqueHandle held = Hold(dir / "KSPAT.DAT");
  ASSERT_TRUE(held.IsValid());
  // The handle goes after 300 ms, well inside the 2 seconds of retrying that the next test finds
  // in the message.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.Close();
  });
  fs.Rename(dir / "KSPAT.DAT.new", dir / "KSPAT.DAT");
  release.join();
  EXPECT_EQ(test::ReadBytes(dir / "KSPAT.DAT"), "new");
}

TEST(Win32Renames, ARenameBlockedForLongerEndsWithTheReason) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  test::WriteBytes(dir / "KSPAT.DAT", "old");
  test::WriteBytes(dir / "KSPAT.DAT.new", "new");
  win32::UniqueHandle held = Hold(dir / "KSPAT.DAT");
  ASSERT_TRUE(held.IsValid());
  try {
    fs.Rename(dir / "KSPAT.DAT.new", dir / "KSPAT.DAT");
    FAIL() << "the rename went through a held file";
  } catch (const ConversionError& error) {
    const std::string message = error.what();
    // rfind with position 0 matches only at the start, so the result 0 means that the message
    // begins with this text.
    EXPECT_EQ(message.rfind("cannot rename \"" + (dir / "KSPAT.DAT.new") + "\" to \"" +
                                (dir / "KSPAT.DAT") + "\": ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("after trying again for 2 seconds"), std::string::npos) << message;
  }
  // The handle shares nothing, so it must be closed before the test can read the file itself.
  held.Close();
  EXPECT_EQ(test::ReadBytes(dir / "KSPAT.DAT"), "old");
  EXPECT_EQ(test::ReadBytes(dir / "KSPAT.DAT.new"), "new");
}

}  // namespace
}  // namespace v4
