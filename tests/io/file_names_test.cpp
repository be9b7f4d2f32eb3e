#include "io/file_names.hpp"

#include <gtest/gtest.h>

#include "io/path_form.hpp"
#include "io/record_reader.hpp"
#include "io/settings_file.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

TEST(FileNames, MatchIgnoringAsciiCase) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  test::WriteBytes(dir / "n1a.txt", "b");
  EXPECT_EQ(FindFile(fs, dir / "N1A.TXT"), dir / "n1a.txt");
  EXPECT_EQ(WritePath(fs, dir / "X1.txt"), dir / "X1.txt");
  test::WriteBytes(dir / "x1.TXT", "");
  EXPECT_EQ(WritePath(fs, dir / "X1.txt"), dir / "x1.TXT");
  EXPECT_EQ(FileSizeOf(fs, dir / "x1.txt"), 0);
  EXPECT_EQ(FileSizeOf(fs, dir / "none"), -1);
}

// The source test opens what it finds once: a file with bytes stays open for the step with its
// size taken from the open file, an empty one is deleted, an absent one stays absent.
TEST(FileNames, TheSourceTestOpensAFileWithBytesAndDeletesAnEmptyOne) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no file
  } cases[] = {{"absent", std::nullopt}, {"empty", ""}, {"one line", "1,2\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FileSystem& fs = SystemFileSystem();
    if (c.bytes) test::WriteBytes(dir / "n4.txt", *c.bytes);
    std::optional<SourceFile> source = OpenSource(fs, dir / "N4.TXT");
    EXPECT_EQ(source.has_value(), c.bytes && !c.bytes->empty());
    EXPECT_EQ(test::Exists(dir / "n4.txt"), source.has_value());
    if (!source) continue;
    EXPECT_EQ(source->path, dir / "n4.txt");
    EXPECT_EQ(source->file->Size(), static_cast<std::int64_t>(c.bytes->size()));
    char buffer[16];
    EXPECT_EQ(std::string(buffer, source->file->Read(buffer, sizeof buffer)), *c.bytes);
  }
}

TEST(FileNames, OfTwoSpellingsTheFirstInByteOrderIsTaken) {
  TempDir dir;
  if (!test::HoldsNamesDifferingInCase(dir)) {
    GTEST_SKIP() << "this file system takes both spellings for one file";
  }
  test::WriteBytes(dir / "n1a.txt", "b");
  test::WriteBytes(dir / "N1A.TXT", "a");
  EXPECT_EQ(FindFile(SystemFileSystem(), dir / "N1A.txt"), dir / "N1A.TXT");
}

TEST(FileNames, PathsSplitAtEitherSeparatorOnWindowsAndAtSlashOnLinux) {
  struct Case {
    std::string path, directory, name;
  } cases[] = {
      {"a/b/N1A.TXT", "a/b", "N1A.TXT"},
      {"N1A.TXT", "", "N1A.TXT"},
      {"/N1A.TXT", "/", "N1A.TXT"},  // the root keeps its separator
#ifdef _WIN32
      {"C:\\data\\N1A.TXT", "C:\\data", "N1A.TXT"},
      {"C:\\data/site\\N1A.TXT", "C:\\data/site", "N1A.TXT"},
      {"C:\\N1A.TXT", "C:\\", "N1A.TXT"},
      {"C:/N1A.TXT", "C:/", "N1A.TXT"},
      {"\\\\server\\share\\N1A.TXT", "\\\\server\\share", "N1A.TXT"},
      // UTF-8 never holds the byte of "\\", not even for 表, whose code page 932 form ends in it.
      {"D:\\表\\KSPAT.DAT", "D:\\表", "KSPAT.DAT"},
#else
      {"a\\b/N1A.TXT", "a\\b", "N1A.TXT"},  // "\\" is a character of names on Linux
#endif
  };
  for (const Case& c : cases) {
    PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
#ifdef _WIN32
  // A data set in a drive's root folder is the drive letter and the colon alone.
  EXPECT_EQ(JoinPath("D:", "N1A.TXT"), "D:\\N1A.TXT");
  EXPECT_EQ(NativePath("C:/data/site/"), "C:\\data\\site\\");
#else
  EXPECT_EQ(JoinPath("", "N1A.TXT"), "/N1A.TXT");
  EXPECT_EQ(NativePath("/data\\site/"), "/data\\site/");
#endif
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
    AppendLineToSharedFile(fs, dir / "l1.TXT", "new\r\n", 1);
    EXPECT_EQ(test::ReadBytes(dir / "L1.txt"), c.after) << c.before;
  }
}

TEST(FileNames, AppendStartsARecordOfItsOwn) {
  // Records of two fields, read across lines: the appended record must not take fields of the
  // last one, nor give it some of its own.
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  struct Case {
    std::string before, after;
  } cases[] = {
      {"1,a\r\n", "1,a\r\n3,new\r\n"},
      // A last record cut short by the end: its missing field becomes an empty line.
      {"1,a\r\n2\r\n", "1,a\r\n2\r\n\r\n3,new\r\n"},
      {"1,a,b\r\n", "1,a,b\r\n\r\n3,new\r\n"},
      // A last record that ends at a comma: the comma gives way to the line end.
      {",x,\r\n", ",x\r\n3,new\r\n"},
      {"1,\"a\"junk,  \r\n", "1,\"a\"junk\r\n3,new\r\n"},
      {"1,a,\r\n\x1A", "1,a\r\n3,new\r\n"},
      // Three fields in a line and one in the next make whole records again.
      {"1,a,b\r\nc\r\n", "1,a,b\r\nc\r\n3,new\r\n"},
  };
  for (const Case& c : cases) {
    test::WriteBytes(dir / "L1.txt", c.before);
    AppendLineToSharedFile(fs, dir / "L1.txt", "3,new\r\n", 2);
    const std::string after = test::ReadBytes(dir / "L1.txt");
    EXPECT_EQ(after, c.after) << c.before;
    // The records before read as before, and the new one reads as itself.
    std::vector<std::vector<std::u16string>> records;
    RecordReader reader = RecordReader::OverBytes(after);
    std::u16string cells[3];
    while (reader.ReadRecord(2, cells)) records.push_back({cells[1], cells[2]});
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), (std::vector<std::u16string>{u"3", u"new"})) << c.before;
    RecordReader old_reader = RecordReader::OverBytes(c.before);
    std::size_t count = 0;
    while (old_reader.ReadRecord(2, cells)) {
      EXPECT_EQ(records[count], (std::vector<std::u16string>{cells[1], cells[2]})) << c.before;
      ++count;
    }
    EXPECT_EQ(records.size(), count + 1) << c.before;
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
      // The old program's form: "\\" behind a name whose second code page 932 byte is "\\"
      // (表 = 95 5C).
      {"[PATDAT]\r\nD:\\\x95\x5C\\NEW\\\r\n", "D:\\表\\NEW\\"},
  };
  for (const Case& c : cases) {
    test::WriteBytes(dir / "Patdat32.ini", c.content);
    // The value comes back with the system's own separators.
    EXPECT_EQ(ReadPatternDirSetting(fs, dir.path(), "Patdat32.ini"), NativePath(c.value))
        << c.content;
  }
  // An absent settings file gives no setting and is left behind empty.
  EXPECT_EQ(ReadPatternDirSetting(fs, dir.path(), "Patdat.ini"), "");
  EXPECT_EQ(test::ReadBytes(dir / "Patdat.ini"), "");
}

}  // namespace
}  // namespace v4
