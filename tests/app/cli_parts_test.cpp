#include <gtest/gtest.h>

#include <filesystem>

#include "app/progress.hpp"
#include "app/recording_file_system.hpp"
#include "app/run_record.hpp"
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
  AppendLineToSharedFile(fs, dir / "b.txt", "line\r\n", 1);
  fs.OpenWrite(dir / "a.txt", WriteMode::kAppend)->Close();  // noted once
  fs.Remove(dir / "old.txt");                                // a deletion writes nothing
  WrittenFiles written;
  for (const RecordingFileSystem::Change& change : fs.TakeChanges()) written.Apply(change);
  EXPECT_EQ(written.paths(), (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));
  EXPECT_TRUE(fs.TakeChanges().empty());
}

TEST(RunRecorder, DataSetsUnderWayAtOnceEachGetTheirOwnFilesAndTheSharedOnesOfTheirLayers) {
  TempDir dir;
  RecordingFileSystem fs(SystemFileSystem());
  ConversionState state(fs);
  state.dataSetList = {dir / "a/", dir / "b/", dir / "c/", dir / "d/"};
  RunRecorder recorder(state, fs, dir.path());
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::unique_ptr<OutputFile> file = fs.OpenWrite(dir / name, WriteMode::kAppend);
    file->Write(bytes);
    file->Close();
  };
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  std::filesystem::create_directories(dir / "c");
  std::filesystem::create_directories(dir / "new");
  // As a run with several jobs goes: "a" begun, its layers extend the shared list; "b" begun,
  // extending it again, while the own files of "a" are written; then "a" finished; "c" begun;
  // a failure in "b".
  recorder.DataSetStarting(dir / "a/");
  write("a/X1.txt.partial", "1");
  write("new/KISHITU.TXT", "12");
  recorder.NameRegistered({u"砂", u"1000", u"1000", true});
  recorder.DataSetStarting(dir / "b/");
  write("new/KISHITU.TXT", "345");
  recorder.NameRegistered({u"礫", u"1001", u"1001", true});
  write("a/X4.txt", "xy");
  write("b/X1.txt.partial", "1");
  fs.Rename(dir / "a/X1.txt.partial", dir / "a/X1.txt");
  recorder.DataSetFinished();
  recorder.DataSetStarting(dir / "c/");
  write("c/X1.txt.partial", "1");
  RunRecord record = recorder.Finish(RunStatus::kFailed, 1, 0, "the failure", true);

  ASSERT_EQ(record.dataSets.size(), 4u);
  const DataSetRecord& a = record.dataSets[0];
  EXPECT_EQ(a.status, DataSetStatus::kConverted);
  ASSERT_EQ(a.files.size(), 3u);
  // In the order written; the shared file with its size after "a", not after "b".
  EXPECT_EQ(a.files[0].path, dir / "new/KISHITU.TXT");
  EXPECT_EQ(a.files[0].size, 2);
  EXPECT_EQ(a.files[1].path, dir / "a/X4.txt");
  EXPECT_EQ(a.files[2].path, dir / "a/X1.txt");
  ASSERT_EQ(a.names.size(), 1u);
  EXPECT_EQ(a.names[0].name, u"砂");
  const DataSetRecord& b = record.dataSets[1];
  EXPECT_EQ(b.status, DataSetStatus::kFailed);
  EXPECT_EQ(b.error, "the failure");
  ASSERT_EQ(b.files.size(), 2u);
  EXPECT_EQ(b.files[0].path, dir / "new/KISHITU.TXT");
  EXPECT_EQ(b.files[0].size, 5);
  EXPECT_EQ(b.files[1].path, dir / "b/X1.txt.partial");
  ASSERT_EQ(b.names.size(), 1u);
  EXPECT_EQ(b.names[0].name, u"礫");
  EXPECT_EQ(record.dataSets[2].status, DataSetStatus::kUnfinished);
  EXPECT_EQ(record.dataSets[2].files.size(), 1u);
  EXPECT_EQ(record.dataSets[3].status, DataSetStatus::kNotBegun);
  EXPECT_EQ(record.FilesWritten(), 5u);
  const std::string summary = SummaryText(record, "");
  EXPECT_NE(summary.find("  left unconverted    3 (1 failed, see the failure above; 1 begun after "
                         "it and left unfinished; 1 not begun after the failure)\n"),
            std::string::npos)
      << summary;
  EXPECT_NE(ReportText(record).find("\"status\":\"unfinished\""), std::string::npos);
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
