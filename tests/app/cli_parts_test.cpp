#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "app/cli/progress.hpp"
#include "app/cli/report.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/process.hpp"
#include "run/folder_read_ahead.hpp"
#include "run/run_report.hpp"
#include "run/settings_location.hpp"
#include "run/write_log.hpp"
#include "support/faulty_file_system.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;
using Json = nlohmann::json;

// An absolute value replaces both the home folder and ".config"; an empty or relative one counts
// as not set, and the folder then lies in ".config" of the home folder.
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

// A doubled slash shrinks to one and a slash at the end stays: "./drive/" keeps it, while "."
// gives the working folder without one.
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

TEST(WriteLog, NotesFilesUnderTheNamesTheyEndWith) {
  TempDir dir;
  test::WriteBytes(dir / "old.txt", "x");
  WriteLog fs(SystemFileSystem());
  DataSetContext context(fs);
  context.settingsDir = dir.path();
  FileSystem& shared = context.sharedFiles;
  ReplaceFileAtomically(shared, dir / "a.txt", "bytes");  // through a temporary beside it
  shared.OpenWrite(dir / "scratch", WriteMode::kTruncate)->Close();
  shared.Remove(dir / "scratch");
  AppendLineToSharedFile(shared, dir / "b.txt", "line\r\n", 1);
  shared.OpenWrite(dir / "a.txt", WriteMode::kAppend)->Close();  // noted once
  shared.Remove(dir / "old.txt");                                // a deletion writes nothing
  // Around the views nothing is noted: the report file, say, is none of the run's files.
  fs.OpenWrite(dir / "c.txt", WriteMode::kTruncate)->Close();
  WrittenFiles written;
  for (const FileChange& change : fs.TakeChanges()) {
    EXPECT_FALSE(change.dataSet.has_value()) << change.path;  // made for no data set
    written.Apply(change);
  }
  EXPECT_EQ(written.paths(), (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));
  EXPECT_TRUE(fs.TakeChanges().empty());
}

// Counts how often a file's size is asked for.
class SizeCountingFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::optional<std::int64_t> FileSize(const std::string& path) override {
    ++sizes;
    return ForwardingFileSystem::FileSize(path);
  }
  std::atomic<int> sizes = 0;
};

// Each line must be a JSON value of its own: parsing throws on a line that is cut short or empty,
// which fails the calling test.
std::vector<Json> ReportLines(const std::string& path) {
  std::vector<Json> objects;
  std::istringstream lines(test::ReadBytes(path));
  for (std::string line; std::getline(lines, line);) objects.push_back(Json::parse(line));
  return objects;
}

// The "files" of a report line.
Json Files(const std::vector<std::pair<std::string, int>>& files) {
  Json list = Json::array();
  // Without an undo recorder no file is known as created or replaced.
  for (const auto& [path, size] : files) {
    list.push_back({{"path", path}, {"size", size}, {"change", nullptr}});
  }
  return list;
}

TEST(RunReporter, DataSetsUnderWayAtOnceEachGetTheirOwnFilesAndTheSharedOnesOfTheirLayers) {
  for (const bool with_report : {true, false}) {
    SCOPED_TRACE(with_report ? "with a report" : "without a report");
    TempDir dir;
    SizeCountingFileSystem counting(SystemFileSystem());
    WriteLog fs(counting);
    ConversionState state(fs);
    state.dataSetList = {dir / "a/", dir / "b/", dir / "c/", dir / "d/"};
    std::optional<ReportFile> report;
    if (with_report) report.emplace(SystemFileSystem(), dir / "r.jsonl");
    std::optional<JsonReport> json;
    if (report) json.emplace(*report);
    RunReporter reporter(state, fs, dir.path(), json ? &*json : nullptr);
    // Each data set writes through the views of a context of its own, as the run's steps do.
    std::deque<DataSetContext> contexts;
    for (std::size_t i = 0; i < state.dataSetList.size(); ++i) {
      DataSetContext& context = contexts.emplace_back(fs);
      context.dataSetDir = DataSetFolder(state.dataSetList[i]);
      context.dataSetIndex = i;
      context.newPatternDir = dir / "new/";
    }
    auto write = [&](std::size_t data_set, const std::string& name, const std::string& bytes) {
      DataSetContext& context = contexts[data_set];
      FileSystem& view = name.rfind("new/", 0) == 0
                             ? static_cast<FileSystem&>(context.sharedFiles)
                             : static_cast<FileSystem&>(context.dataSetFiles);
      std::unique_ptr<OutputFile> file = view.OpenWrite(dir / name, WriteMode::kAppend);
      file->Write(bytes);
      file->Close();
    };
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    std::filesystem::create_directories(dir / "c");
    std::filesystem::create_directories(dir / "new");
    // As a run with several jobs goes: "a" begun, its layers extend the shared list; "b" begun,
    // extending it again, while the own files of "a" are written; then "a" finished; "c" begun;
    // a failure in "b". A shared file written for "a" after "b" began is still "a"'s: each change
    // goes to the data set it was made for, not to the one begun last.
    reporter.DataSetStarting(0, dir / "a/");
    write(0, "a/X1.txt.partial", "1");
    write(0, "new/KISHITU.TXT", "12");
    reporter.NameRegistered(0, {u"砂", u"1000", u"1000", true});
    reporter.DataSetStarting(1, dir / "b/");
    write(1, "new/KISHITU.TXT", "345");
    reporter.NameRegistered(1, {u"礫", u"1001", u"1001", true});
    write(0, "a/X4.txt", "xy");
    write(0, "new/L1.txt", "abc");
    write(1, "b/X1.txt.partial", "1");
    contexts[0].dataSetFiles.Rename(dir / "a/X1.txt.partial", dir / "a/X1.txt");
    reporter.DataSetMarked();
    ASSERT_NE(reporter.LastClosed(), nullptr);
    EXPECT_EQ(reporter.LastClosed()->folder, dir / "a");
    EXPECT_EQ(reporter.LastClosed()->files.size(), 4u);
    reporter.DataSetStarting(2, dir / "c/");
    write(2, "c/X1.txt.partial", "1");
    RunReport run = reporter.Finish(RunStatus::kFailed, 1, 0, "the failure", true);

    EXPECT_EQ(run.dataSetsFound, 4u);
    EXPECT_EQ(run.converted, 1u);
    EXPECT_EQ(run.failed, 1u);
    EXPECT_EQ(run.unfinished, 1u);
    EXPECT_EQ(run.namesRegistered, 2u);
    EXPECT_EQ(run.patternsAdded, 2u);
    // "KISHITU.TXT", written by both "a" and "b", counts once.
    EXPECT_EQ(run.filesWritten, 6u);
    const std::string summary = SummaryText(run, "");
    EXPECT_NE(summary.find("  left unconverted    3 (1 failed, see the failure above; 1 begun "
                           "after it and left unfinished; 1 not begun after the failure)\n"),
              std::string::npos)
        << summary;
    if (!with_report) {
      // Nothing shows a size: none is asked for.
      EXPECT_EQ(counting.sizes, 0);
      continue;
    }
    report->Commit();
    std::vector<Json> lines = ReportLines(dir / "r.jsonl");
    ASSERT_EQ(lines.size(), 5u);
    const Json& a = lines[0];
    EXPECT_EQ(a["folder"], dir / "a");
    EXPECT_EQ(a["status"], "converted");
    // In the order written; the shared file with its size after "a", not after "b".
    EXPECT_EQ(a["files"], Files({{dir / "new/KISHITU.TXT", 2},
                                 {dir / "a/X4.txt", 2},
                                 {dir / "new/L1.txt", 3},
                                 {dir / "a/X1.txt", 1}}));
    ASSERT_EQ(a["names"].size(), 1u);
    EXPECT_EQ(a["names"][0]["name"], "砂");
    const Json& b = lines[1];
    EXPECT_EQ(b["status"], "failed");
    EXPECT_EQ(b["error"], "the failure");
    EXPECT_EQ(b["files"], Files({{dir / "new/KISHITU.TXT", 5}, {dir / "b/X1.txt.partial", 1}}));
    ASSERT_EQ(b["names"].size(), 1u);
    EXPECT_EQ(b["names"][0]["name"], "礫");
    EXPECT_EQ(lines[2]["status"], "unfinished");
    EXPECT_EQ(lines[2]["files"].size(), 1u);
    EXPECT_EQ(lines[3]["folder"], dir / "d");
    EXPECT_EQ(lines[3]["status"], "not_begun");
    EXPECT_EQ(lines[4]["record"], "totals");
    EXPECT_EQ(lines[4]["data_sets_found"], 4);
    EXPECT_EQ(lines[4]["not_converted"], 3);
    EXPECT_EQ(lines[4]["files_written"], 6);
  }
}

// A search stopped by a signal and one that went to its end without reaching every folder are
// both incomplete, and the summary tells which it was.
TEST(SummaryText, TellsASearchStoppedFromOneThatCouldNotReachEveryFolder) {
  struct Case {
    RunStatus status;
    bool complete;
    bool reachedAll;
    const char* found;
    const char* unconverted;
  } cases[] = {
      {RunStatus::kInterrupted, false, true, "3",
       "2 (not begun: the run was stopped by SIGINT; the search was stopped by SIGINT before its "
       "end, so more may be there)"},
      {RunStatus::kInterrupted, false, false,
       "3 (some folders could not be searched, see the warnings: more may be there)",
       "2 (not begun: the run was stopped by SIGINT)"},
      {RunStatus::kDone, false, false,
       "3 (some folders could not be searched, see the warnings: more may be there)", "2"},
      {RunStatus::kDone, true, true, "3", "2"},
  };
  for (const Case& c : cases) {
    RunReport run;
    run.status = c.status;
    run.signal = c.status == RunStatus::kInterrupted ? SIGINT : 0;
    run.searchComplete = c.complete;
    run.searchReachedAll = c.reachedAll;
    run.dataSetsFound = 3;
    run.converted = 1;
    const std::string summary = SummaryText(run, "");
    SCOPED_TRACE(summary);
    EXPECT_NE(summary.find(std::string("  data sets found     ") + c.found + "\n"),
              std::string::npos);
    EXPECT_NE(summary.find(std::string("  left unconverted    ") + c.unconverted + "\n"),
              std::string::npos);
  }
}

// The report file is the previous one or the whole new report: a failure to write any part
// keeps the previous one and leaves no temporary behind. When only the rename fails, the
// temporary holds the whole report, the only copy of it: it stays, and the failure names it.
TEST(ReportFile, TakesItsNameOnlyWhenEveryLineWasWritten) {
  struct Case {
    const char* what;
    std::optional<test::Fault> fault;
    bool kept;  // the whole report stays in "r.jsonl.partial"
  } cases[] = {
      {"no failure", std::nullopt, false},
      {"the second line", test::Fault{test::FaultOperation::kWrite, "*.partial", 2, ENOSPC}, false},
      {"the sync", test::Fault{test::FaultOperation::kSync, "*.partial", 1, EIO}, false},
      {"the rename", test::Fault{test::FaultOperation::kRename, "*.partial", 1, EACCES}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::WriteBytes(dir / "r.jsonl", "previous\n");
    test::FaultyFileSystem fs(SystemFileSystem(), c.fault.value_or(test::Fault{
                                                      test::FaultOperation::kWrite, "none", 1, 0}));
    {
      ReportFile report(fs, dir / "r.jsonl");
      for (const char* line : {"1\n", "2\n", "3\n"}) report.Add(line);
      if (c.fault) {
        const std::string message = test::FailureMessage([&] { report.Commit(); });
        EXPECT_NE(message.find(dir / "r.jsonl.partial"), std::string::npos) << message;
        EXPECT_EQ(test::ReadBytes(dir / "r.jsonl"), "previous\n");
        const std::string kept = "; the report is kept in \"" + dir / "r.jsonl.partial" + "\"";
        EXPECT_EQ(message.size() > kept.size() &&
                      message.compare(message.size() - kept.size(), kept.size(), kept) == 0,
                  c.kept)
            << message;
        EXPECT_EQ(report.KeptAt(), c.kept ? dir / "r.jsonl.partial" : "");
      } else {
        report.Commit();
        EXPECT_EQ(test::ReadBytes(dir / "r.jsonl"), "1\n2\n3\n");
      }
    }  // the report file is gone; what it kept stays
    if (c.kept) {
      EXPECT_EQ(test::ReadBytes(dir / "r.jsonl.partial"), "1\n2\n3\n");
    } else {
      EXPECT_FALSE(test::Exists(dir / "r.jsonl.partial"));
    }
  }
}

// A report begun before the run is known to be writable; one that cannot be begun fails at
// once, naming the temporary, and leaves nothing behind.
TEST(ReportFile, OpenBeginsTheTemporaryFileAtOnce) {
  TempDir dir;
  {
    ReportFile report(SystemFileSystem(), dir / "r.jsonl");
    report.Open();
    EXPECT_EQ(test::ReadBytes(dir / "r.jsonl.partial"), "");
  }
  EXPECT_FALSE(test::Exists(dir / "r.jsonl.partial"));
  test::FaultyFileSystem fs(SystemFileSystem(),
                            test::Fault{test::FaultOperation::kOpenWrite, "*.partial", 1, EACCES});
  ReportFile refused(fs, dir / "r.jsonl");
  EXPECT_TRUE(test::FailsNaming([&] { refused.Open(); }, dir / "r.jsonl.partial"));
}

// Each refusal must come as a ConversionError and before anything is touched: the bytes and the
// number of entries are compared again at the end.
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

// The mark for the cut takes a column itself: of 10 columns 9 are left for "te/BOR-01". In 12
// columns "…場A/BOR-01" takes 1 + 2 + 1 + 7 = 11, and "現" would make it 13.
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
    // At most, not exactly: a wide character that does not fit as a whole leaves a column empty.
    EXPECT_LE(DisplayWidth(fitted), c.columns) << c.text;
  }
  EXPECT_EQ(DisplayWidth("現場A"), 5u);
}

}  // namespace
}  // namespace v4
