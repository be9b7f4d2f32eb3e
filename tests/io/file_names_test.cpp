#include "io/file_names.hpp"

#include <gtest/gtest.h>

#include "io/settings_file.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

TEST(FileNames, MatchIgnoringAsciiCaseFirstInByteOrder) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  test::WriteBytes(dir / "n1a.txt", "b");
  test::WriteBytes(dir / "N1A.TXT", "a");
  EXPECT_EQ(FindFile(fs, dir / "N1A.txt"), dir / "N1A.TXT");
  EXPECT_EQ(WritePath(fs, dir / "X1.txt"), dir / "X1.txt");
  test::WriteBytes(dir / "x1.TXT", "");
  EXPECT_EQ(WritePath(fs, dir / "X1.txt"), dir / "x1.TXT");
  EXPECT_EQ(FileSizeOf(fs, dir / "x1.txt"), 0);
  EXPECT_EQ(FileSizeOf(fs, dir / "none"), -1);
}

TEST(FileNames, AppendRepairsAnUnfinishedLastLine) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "new\r\n"},
      {"a\r\n", "a\r\nnew\r\n"},
      {"a", "a\r\nnew\r\n"},
      {"a\r\n\x1A", "a\r\nnew\r\n"},
      {"a\x1A\x1A", "a\r\nnew\r\n"},
      // Empty lines and lines of blanks behind the last record would be read as empty fields
      // in front of the new one; the blanks of the last line itself stay.
      {"a\r\n\r\n", "a\r\nnew\r\n"},
      {"a\n \t\n\x1A\r\n", "a\r\nnew\r\n"},
      {"\r\n\r\n", "new\r\n"},
      {"a\r\n  \r\n\x1A", "a\r\nnew\r\n"},
      {"a  \r\n", "a  \r\nnew\r\n"},
      {"a \r\n" + std::string(600, ' '), "a \r\nnew\r\n"},
  };
  for (const Case& c : cases) {
    test::WriteBytes(dir / "L1.txt", c.before);
    AppendLineToSharedFile(fs, dir / "l1.TXT", "new\r\n");
    EXPECT_EQ(test::ReadBytes(dir / "L1.txt"), c.after) << c.before;
  }
}

TEST(SettingsFile, ReadsTheFirstFieldOfTheSecondLine) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  struct Case {
    std::string content, value;
  } cases[] = {
      {"[PATDAT]\r\n/data/pattern/new/\r\n", "/data/pattern/new/"},
      {"[PATDAT]\r\n   /p/   \r\n", "/p/"},
      {"x\r\n/a,b/\r\n", "/a"},
      {"x\r\n\"/a,b/\"\r\n", "/a,b/"},
      {"only one line\r\n", ""},
      {"only one line", ""},
      {"x\r\n   \r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    test::WriteBytes(dir / "Patdat32.ini", c.content);
    EXPECT_EQ(ReadPatternDirSetting(fs, dir.path(), "Patdat32.ini"), c.value) << c.content;
  }
  // An absent settings file gives no setting and is left behind empty.
  EXPECT_EQ(ReadPatternDirSetting(fs, dir.path(), "Patdat.ini"), "");
  EXPECT_EQ(test::ReadBytes(dir / "Patdat.ini"), "");
}

}  // namespace
}  // namespace v4
