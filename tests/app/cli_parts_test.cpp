#include <gtest/gtest.h>

#include <filesystem>

#include "app/progress.hpp"
#include "app/recording_file_system.hpp"
#include "app/settings_location.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/process.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

TEST(SettingsLocation, TheWindowsFolderUnlessXdgConfigHomeIsAnAbsolutePath) {
  struct Case {
    const char* xdg;
    const char* expected;
  } cases[] = {
      {"/x/config", "/x/config/v4convert"},
      {"", "/home/u/.config/v4convert"},
      {"relative/config", "/home/u/.config/v4convert"},  // not absolute: passed over
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsDirectoryFor(c.xdg, "/home/u"), c.expected) << c.xdg;
  }
}

TEST(AbsolutePath, JoinsTheWorkingFolderAndDropsOnlyDotSegments) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"/a/./b//c", "/a/b/c"},   {"/a/../b/", "/a/../b/"},  // ".." depends on links before it: kept
      {"drive", cwd + "/drive"}, {"./drive/", cwd + "/drive/"}, {".", cwd},
  };
  for (const Case& c : cases) EXPECT_EQ(AbsolutePath(c.path), c.expected) << c.path;
}

TEST(RecordingFileSystem, NotesFilesUnderTheNamesTheyEndWith) {
  TempDir dir;
  test::WriteBytes(dir / "old.txt", "x");
  RecordingFileSystem fs(SystemFileSystem());
  ReplaceFileAtomically(fs, dir / "a.txt", "bytes");  // through a temporary beside it
  fs.OpenWrite(dir / "scratch", WriteMode::kTruncate)->Close();
  fs.Remove(dir / "scratch");
  AppendLineToSharedFile(fs, dir / "b.txt", "line\r\n");
  fs.OpenWrite(dir / "a.txt", WriteMode::kAppend)->Close();  // noted once
  fs.Remove(dir / "old.txt");                                // a deletion writes nothing
  WrittenFiles written;
  for (const RecordingFileSystem::Change& change : fs.TakeChanges()) written.Apply(change);
  EXPECT_EQ(written.paths(), (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));
  EXPECT_TRUE(fs.TakeChanges().empty());
}

TEST(ReadOnlyFileSystem, RefusesEveryChangeAndReads) {
  TempDir dir;
  test::WriteBytes(dir / "a.txt", "abc");
  ReadOnlyFileSystem fs(SystemFileSystem());
  EXPECT_EQ(ReadWholeFile(fs, dir / "a.txt"), "abc");
  EXPECT_EQ(fs.List(dir.path()).size(), 1u);
  EXPECT_THROW(fs.OpenWrite(dir / "b.txt", WriteMode::kAppend), ConversionError);
  EXPECT_THROW(fs.Rename(dir / "a.txt", dir / "c.txt"), ConversionError);
  EXPECT_THROW(fs.Remove(dir / "a.txt"), ConversionError);
  EXPECT_THROW(fs.CreateDirectories(dir / "d"), ConversionError);
  EXPECT_THROW(fs.SyncDirectory(dir.path()), ConversionError);
  EXPECT_EQ(test::ReadBytes(dir / "a.txt"), "abc");
  EXPECT_EQ(fs.List(dir.path()).size(), 1u);
}

TEST(ProgressLine, FolderNamesKeepTheirEndWithinTheColumns) {
  struct Case {
    std::string text;
    std::size_t columns;
    std::string expected;
  } cases[] = {
      {"/drive/a", 20, "/drive/a"},
      {"/drive/site/BOR-01", 10, "…te/BOR-01"},
      {"/現場A/BOR-01", 12, "…場A/BOR-01"},  // a wide character takes two columns
      {"/現場A", 3, "…A"},                   // with "場" it would take four
      {"abc", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string fitted = FitToColumns(c.text, c.columns);
    EXPECT_EQ(fitted, c.expected) << c.text;
    EXPECT_LE(DisplayWidth(fitted), c.columns) << c.text;
  }
  EXPECT_EQ(DisplayWidth("現場A"), 5u);
}

}  // namespace
}  // namespace v4
