#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "io/file_system.hpp"
#include "run/pattern_dir_lock.hpp"
#include "support/deep_folder.hpp"
#include "support/generated_drive.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;
using Json = nlohmann::json;

// The status stays -1 when the program did not end by an exit of its own, a value that no exit
// status has.
struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built program through the shell; `environment` goes in front ("NAME=value ...").
CliResult RunCli(const TempDir& dir, const std::string& arguments,
                 const std::string& environment = "") {
  // Standard input is empty, so the program cannot hang on a question to the user. The shell
  // splits `arguments` into words, so a path in them has to come through Quoted.
  std::string command = environment + " '" + V4_CLI_PATH + "' " + arguments + " >'" +
                        (dir / "out") + "' 2>'" + (dir / "err") + "' </dev/null";
  int raw = std::system(command.c_str());
  CliResult result;
  // std::system gives a wait status, not an exit status: an exit with 2 has to be taken out of it
  // with WEXITSTATUS.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = test::ReadBytes(dir / "out");
  result.err = test::ReadBytes(dir / "err");
  return result;
}

// The same command line with the same redirections as in RunCli, for a test that starts the shell
// itself instead of blocking in std::system.
std::string CliCommand(const TempDir& dir, const std::string& arguments) {
  return std::string("'") + V4_CLI_PATH + "' " + arguments + " >'" + (dir / "out") + "' 2>'" +
         (dir / "err") + "' </dev/null";
}

// The second half of RunCli for such a test. `raw` comes from waitpid, and the child must have
// ended, as its output files may be incomplete before that.
CliResult Finished(const TempDir& dir, int raw) {
  CliResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = test::ReadBytes(dir / "out");
  result.err = test::ReadBytes(dir / "err");
  return result;
}

// Keeps spaces and shell characters in a path from being interpreted. The text must hold no single
// quote, which would end the quoting.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Every folder, file (with its bytes), link (with its target) and FIFO below `root`.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().string().substr(root.size());
    if (entry.is_symlink()) {
      tree[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "folder";
    } else if (entry.is_fifo()) {
      tree[name] = "FIFO";
    } else {
      tree[name] = "file " + test::ReadBytes(entry.path().string());
    }
  }
  return tree;
}

// Parsing throws on a line that is not complete JSON, so a report cut short fails the test.
std::vector<Json> ReadReport(const std::string& path) {
  std::vector<Json> objects;
  std::istringstream lines(test::ReadBytes(path));
  for (std::string line; std::getline(lines, line);) objects.push_back(Json::parse(line));
  return objects;
}

// The line end that closes the text adds no empty line, but empty lines in between count:
// "a\n\nb\n" gives three.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The fields after the second are all 0. The summary test puts the number of a record of the old
// dictionary in the fifth field to have a soil name registered.
constexpr const char* kPlainLayer = "  1,   1.50,0,0,0,0,0,0\n";

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second line of each settings file names a pattern folder: "Patdat32.ini" the new one,
    // "Patdat.ini" the old one. Tests that overwrite or remove these files do so after this.
    test::WriteCp932(dir_ / "settings/Patdat32.ini", "[PATDAT]\n" + (dir_ / "new/") + "\n");
    test::WriteCp932(dir_ / "settings/Patdat.ini", "[PATDAT]\n" + (dir_ / "old/") + "\n");
    std::filesystem::create_directories(dir_ / "new");
    std::filesystem::create_directories(dir_ / "old");
    std::filesystem::create_directories(dir_ / "drive");
    test::WriteEmptyReferenceLists(dir_ / "new/");
  }
  // Ends with the root folder, so further options go in front of it.
  std::string Args() const {
    return "--settings-dir " + Quoted(dir_ / "settings") + " " + Quoted(dir_ / "drive");
  }

  TempDir dir_;
  TempDir io_;  // the program's standard output and error, apart from the tree it works on
};

// The "X1.txt" that the first run leaves marks the data set as converted, which is why the second
// run finds nothing to do and still exits with 0.
TEST_F(CliTest, ConvertsOnceAndThenFindsNothing) {
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", kPlainLayer);
  CliResult first = RunCli(io_, Args());
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "変換が正常に終了しました。\n");
  EXPECT_TRUE(test::Exists(dir_ / "drive/site/X1.txt"));
  EXPECT_FALSE(test::Exists(dir_ / "drive/site/X1.txt.partial"));

  CliResult second = RunCli(io_, Args());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "変換データがありませんでした。\n");
}

// A run is kept, the report marks each file, and --undo takes the run back: the drive and the
// pattern-data directory are as before, but for the undo folder and the lock file.
TEST_F(CliTest, UndoLastTakesTheRunBackAndTheReportMarksEachFile) {
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", kPlainLayer);
  test::WriteBytes(dir_ / "drive/site/X1.txt", "");
  auto tree = [&] {
    std::map<std::string, std::string> files = Tree(dir_.path());
    std::erase_if(files,
                  [](const auto& entry) { return entry.first.rfind("/new/V4CONVERT.", 0) == 0; });
    return files;
  };
  const auto before = tree();
  const std::string settings = "--settings-dir " + Quoted(dir_ / "settings");
  CliResult run = RunCli(io_, "--report " + Quoted(io_ / "r.jsonl") + " " + Args());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Json> report = ReadReport(io_ / "r.jsonl");
  ASSERT_EQ(report.size(), 2u);
  const std::string id = report.back()["run_id"];
  EXPECT_TRUE(Contains(run.err, id + " (v4convert-cli --undo last takes it back)")) << run.err;
  std::map<std::string, std::string> marks;
  for (const Json& file : report.front()["files"]) marks[file["path"]] = file["change"];
  EXPECT_EQ(marks[dir_ / "drive/site/X1.txt"], "replaced");
  EXPECT_EQ(marks[dir_ / "drive/site/titl01.txt"], "created");

  CliResult listed = RunCli(io_, settings + " --list-runs");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out.rfind(id + "  ", 0), 0u) << listed.out;
  EXPECT_TRUE(Contains(listed.out, "  " + dir_ / "drive" + "  ")) << listed.out;
  EXPECT_TRUE(Contains(listed.out, ", 1 replaced, 0 removed")) << listed.out;

  const auto after_run = Tree(dir_.path());
  CliResult dry = RunCli(io_, settings + " --dry-run --undo last");
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_TRUE(Contains(dry.out, "would delete \"" + dir_ / "drive/site/titl01.txt" + "\"\n"))
      << dry.out;
  EXPECT_TRUE(Contains(dry.out, "would put back \"" + dir_ / "drive/site/X1.txt" + "\"\n"))
      << dry.out;
  EXPECT_EQ(Tree(dir_.path()), after_run);

  // An undo holds the pattern-data directory as a run does.
  {
    std::unique_ptr<FileLock> other = SystemFileSystem().TryLockFile(dir_ / "new/V4CONVERT.LCK");
    ASSERT_TRUE(other);
    CliResult busy = RunCli(io_, settings + " --no-wait --undo last");
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(Lines(busy.err).at(0), "v4convert-cli: " + PatternDirBusyMessage(dir_ / "new/"))
        << busy.err;
    EXPECT_EQ(Tree(dir_.path()), after_run);
  }

  CliResult undo = RunCli(io_, settings + " --undo last");
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_TRUE(Contains(undo.err, "run " + id + " taken back: ")) << undo.err;
  EXPECT_EQ(tree(), before);

  CliResult nothing_left = RunCli(io_, settings + " --undo last");
  EXPECT_EQ(nothing_left.status, 2);
  EXPECT_TRUE(Contains(nothing_left.err, "there is nothing to take back")) << nothing_left.err;
  EXPECT_EQ(RunCli(io_, settings + " --undo " + Quoted(id)).status, 2);
  EXPECT_EQ(RunCli(io_, settings + " --force " + Quoted(dir_ / "drive")).status, 2);
  EXPECT_EQ(RunCli(io_, "--undo last " + Args()).status, 2);
}

TEST_F(CliTest, RefusalsExitWithStatusTwoAndNameWhatTheyRead) {
  CliResult not_a_folder =
      RunCli(io_, "--settings-dir " + Quoted(dir_ / "settings") + " " + Quoted(dir_ / "missing"));
  EXPECT_EQ(not_a_folder.status, 2);
  EXPECT_EQ(not_a_folder.err,
            "指定されたドライブは正しくありません。 \"" + dir_ / "missing" + "\"\n");
  EXPECT_EQ(not_a_folder.out, "");

  test::WriteCp932(dir_ / "settings/Patdat32.ini", "[PATDAT]\n");
  CliResult no_setting = RunCli(io_, Args());
  EXPECT_EQ(no_setting.status, 2);
  EXPECT_EQ(no_setting.err, " PATDAT の設定がありません.\nv4convert-cli: settings file read: \"" +
                                dir_ / "settings/Patdat32.ini" +
                                "\" (its second line names the version-4 pattern-data "
                                "directory)\nv4convert-cli: set it with --set-new-pattern-dir "
                                "DIR, or write the file by hand: a first line such as "
                                "\"[PATDAT]\", the directory on the second\n");

  CliResult no_arguments = RunCli(io_, "");
  EXPECT_EQ(no_arguments.status, 2);
  CliResult dry_run_with_report = RunCli(io_, "-n --report r.jsonl " + Args());
  EXPECT_EQ(dry_run_with_report.status, 2);
  CliResult report_in_no_folder =
      RunCli(io_, "--report " + Quoted(dir_ / "no/r.jsonl") + " " + Args());
  EXPECT_EQ(report_in_no_folder.status, 2);
  EXPECT_TRUE(Contains(report_in_no_folder.err, dir_ / "no/r.jsonl")) << report_in_no_folder.err;
}

TEST_F(CliTest, AFailureEndsTheRunWithOneClearLineTheSummaryAndTheReport) {
  test::WriteCp932(dir_ / "drive/a/N1A.TXT", kPlainLayer);
  test::WriteCp932(dir_ / "drive/b/N1A.TXT", kPlainLayer);
  test::WriteCp932(dir_ / "drive/c/N1A.TXT", kPlainLayer);
  // The layer file of "b" cannot be written: a folder stands where it goes.
  std::filesystem::create_directories(dir_ / "drive/b/X1.txt.partial");
  // With one job nothing after "b" is begun (with several, "c" may be: see CliJobsTest).
  CliResult result =
      RunCli(io_, "--jobs 1 --report " + Quoted(dir_ / "report.jsonl") + " " + Args());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  const std::string failure = "cannot write \"" + dir_ / "drive/b/X1.txt.partial" +
                              "\": it is a folder, not a regular file";
  // The failure is the first line, ahead of the summary, where a reader of the error output meets
  // it first.
  std::vector<std::string> lines = Lines(result.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "v4convert-cli: " + failure);
  EXPECT_EQ(lines[1], "v4convert-cli: summary (failed)");
  EXPECT_TRUE(Contains(result.err,
                       "  left unconverted    2 (1 failed, see the failure above; 1 "
                       "not begun after the failure)\n"))
      << result.err;
  // What was written before the failure stays.
  EXPECT_TRUE(test::Exists(dir_ / "drive/a/X1.txt"));

  // One line each for "a", "b" and "c", the one not begun included, and then the totals, which
  // repeat the failure's text.
  std::vector<Json> report = ReadReport(dir_ / "report.jsonl");
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[0]["status"], "converted");
  EXPECT_EQ(report[1]["folder"], dir_ / "drive/b");
  EXPECT_EQ(report[1]["status"], "failed");
  EXPECT_EQ(report[1]["error"], failure);
  EXPECT_EQ(report[2]["status"], "not_begun");
  EXPECT_EQ(report[3]["status"], "failed");
  EXPECT_EQ(report[3]["exit_status"], 1);
  EXPECT_EQ(report[3]["error"], failure);
}

// The report is written while the run goes on; failing to write it changes nothing the run
// does, keeps the previous report, and ends the run with status 1 and one line. (A report that
// cannot even be begun is refused before the run: ABadReportTargetIsRefusedBeforeAnything…)
TEST_F(CliTest, AReportThatCannotBeWrittenLeavesTheRunAndThePreviousReportAsTheyAre) {
  // One data set, and links to folders, each a warning that the report's totals tell: the
  // report grows beyond 1024 bytes, while the data set's small files and the record that keeps
  // the run to be taken back (its files' names, sizes and hashes) do not.
  test::WriteCp932(dir_ / "drive/a/N1A.TXT", kPlainLayer);
  for (int i = 0; i < 10; ++i) {
    std::filesystem::create_directory_symlink(dir_ / "old",
                                              dir_ / ("drive/link" + std::to_string(i)));
  }
  test::WriteBytes(dir_ / "report.jsonl", "previous\n");
  // No file may grow beyond 1024 bytes (a write past that fails, as on a full disk).
  CliResult result = RunCli(io_, "-q --report " + Quoted(dir_ / "report.jsonl") + " " + Args(),
                            "trap '' XFSZ; ulimit -f 2;");
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "変換が正常に終了しました。\n");
  std::vector<std::string> lines = Lines(result.err);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "v4convert-cli: cannot write \"" + dir_ / "report.jsonl.partial" +
                          "\": File too large");
  EXPECT_FALSE(test::Exists(dir_ / "report.jsonl.partial"));
  EXPECT_EQ(lines[1], "v4convert-cli: summary (done)");
  EXPECT_FALSE(Contains(result.err, "  report ")) << result.err;
  EXPECT_TRUE(Contains(result.err, "  kept as run ")) << result.err;
  EXPECT_TRUE(test::Exists(dir_ / "drive/a/X1.txt"));
  EXPECT_EQ(test::ReadBytes(dir_ / "report.jsonl"), "previous\n");
}

TEST_F(CliTest, TheSettingsAreWrittenAndShownWithoutARun) {
  const std::string settings = "--settings-dir " + Quoted(dir_ / "fresh") + " ";
  // A folder with a comma, which the file must quote, and one that is no folder at all.
  std::filesystem::create_directories(dir_ / "new,2");
  test::WriteCp932(dir_ / "not-a-folder", "x");

  CliResult refused = RunCli(io_, settings + "--set-new-pattern-dir " + Quoted(dir_ / "new,2") +
                                      " --set-old-pattern-dir " + Quoted(dir_ / "not-a-folder"));
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "v4convert-cli: \"" + dir_ / "not-a-folder/" +
                             "\" is no folder: the old pattern-data directory was not set\n");
  EXPECT_FALSE(test::Exists(dir_ / "fresh"));

  CliResult set = RunCli(io_, settings + "--set-new-pattern-dir " + Quoted(dir_ / "new,2") +
                                  " --set-old-pattern-dir " + Quoted(dir_ / "old"));
  EXPECT_EQ(set.status, 0) << set.err;
  // What the folders lack is warned of; the setting is made all the same.
  EXPECT_TRUE(Contains(set.err, "warning: \"" + dir_ / "new,2/" + "\" holds no \"KSPAT.DAT\""))
      << set.err;
  EXPECT_EQ(test::ReadBytes(dir_ / "fresh/Patdat32.ini"),
            "[PATDAT]\r\n\"" + dir_ / "new,2/" + "\"\r\n");
  EXPECT_EQ(test::ReadBytes(dir_ / "fresh/Patdat.ini"), "[PATDAT]\r\n" + dir_ / "old/" + "\r\n");

  CliResult shown = RunCli(io_, settings + "--show-settings");
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out,
            "settings folder: \"" + dir_ / "fresh" + "\"\nversion-4 pattern-data directory: \"" +
                dir_ / "new,2/" + "\" (named by \"" + dir_ / "fresh/Patdat32.ini" +
                "\")\nold pattern-data directory: \"" + dir_ / "old/" + "\" (named by \"" +
                dir_ / "fresh/Patdat.ini" + "\")\nruns kept to be taken back: 5\n");

  // A run reads back what was written.
  test::WriteEmptyReferenceLists(dir_ / "new,2/");
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", kPlainLayer);
  CliResult run = RunCli(io_, settings + Quoted(dir_ / "drive"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(test::Exists(dir_ / "drive/site/X1.txt"));

  CliResult with_root = RunCli(io_, settings + "--show-settings " + Quoted(dir_ / "drive"));
  EXPECT_EQ(with_root.status, 2);
}

TEST_F(CliTest, ADataSetAnotherConversionHasClaimedIsLeftForTheNextRun) {
  test::WriteCp932(dir_ / "drive/a/N1A.TXT", kPlainLayer);
  test::WriteCp932(dir_ / "drive/b/N1A.TXT", kPlainLayer);
  const std::map<std::string, std::string> a_before = Tree(dir_ / "drive/a");
  // This process holds the claim; the run is another process.
  FolderClaim other = SystemFileSystem().ClaimFolder(dir_ / "drive/a");
  ASSERT_EQ(other.state, FolderClaim::State::kClaimed);

  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    std::filesystem::remove_all(dir_ / "drive/b");
    test::WriteCp932(dir_ / "drive/b/N1A.TXT", kPlainLayer);
    CliResult result = RunCli(io_, std::string("--jobs ") + jobs + " --report " +
                                       Quoted(io_ / "report.jsonl") + " " + Args());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, "warning: \"" + dir_ / "drive/a" +
                                         "\": another conversion is converting it; it is left "
                                         "for the next run"))
        << result.err;
    EXPECT_TRUE(Contains(result.err, "1 (1 in use by another conversion, left for the next run)"))
        << result.err;
    EXPECT_EQ(Tree(dir_ / "drive/a"), a_before);
    EXPECT_TRUE(test::Exists(dir_ / "drive/b/X1.txt"));
    const std::vector<Json> report = ReadReport(io_ / "report.jsonl");
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0]["folder"], dir_ / "drive/a");
    EXPECT_EQ(report[0]["status"], "in_use");
    EXPECT_EQ(report[0]["files"], Json::array());
    EXPECT_EQ(report[1]["status"], "converted");
    EXPECT_EQ(report[2]["converted"], 1);
    EXPECT_EQ(report[2]["not_converted"], 1);
  }

  other.lock.reset();
  CliResult next = RunCli(io_, Args());
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_TRUE(test::Exists(dir_ / "drive/a/X1.txt"));
}

// A report target that cannot take the report whole (a link, a FIFO, a device, a folder,
// at its name or at its temporary name), an empty name, or one in the drive's tree, where the
// run changes the user's data, is refused before anything is read or written: the data sets
// stay unconverted, the report is never found lost after the run, and no source is replaced.
TEST_F(CliTest, ABadReportTargetIsRefusedBeforeAnythingIsWritten) {
  test::HangGuard guard(120);  // an open of a FIFO that blocks fails the test
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", kPlainLayer);
  test::WriteBytes(dir_ / "out/target", "the link's target\n");
  std::filesystem::create_directories(dir_ / "out/folder");
  std::filesystem::create_directories(dir_ / "out/partial-folder.jsonl.partial");
  std::filesystem::create_symlink(dir_ / "out/target", dir_ / "out/link.jsonl");
  std::filesystem::create_symlink(dir_ / "out/nowhere", dir_ / "out/dangling.jsonl");
  std::filesystem::create_symlink(dir_ / "out/target", dir_ / "out/partial-link.jsonl.partial");
  std::filesystem::create_directory_symlink(dir_ / "drive/site", dir_ / "out/into-drive");
  ASSERT_EQ(::mkfifo((dir_ / "out/fifo.jsonl").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ / "out/partial-fifo.jsonl.partial").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string report;
    std::string line;  // the one line on standard error
  } cases[] = {
      {"a link", dir_ / "out/link.jsonl",
       "cannot write the report \"" + dir_ / "out/link.jsonl" +
           "\": it is a symbolic link, a FIFO, a device or a socket, not a regular file"},
      {"a dangling link", dir_ / "out/dangling.jsonl",
       "cannot write the report \"" + dir_ / "out/dangling.jsonl" +
           "\": it is a symbolic link, a FIFO, a device or a socket, not a regular file"},
      {"a FIFO", dir_ / "out/fifo.jsonl",
       "cannot write the report \"" + dir_ / "out/fifo.jsonl" +
           "\": it is a symbolic link, a FIFO, a device or a socket, not a regular file"},
      {"a device", "/dev/null",
       "cannot write the report \"/dev/null\": it is a symbolic link, a FIFO, a device or a "
       "socket, not a regular file"},
      {"a full device", "/dev/full",
       "cannot write the report \"/dev/full\": it is a symbolic link, a FIFO, a device or a "
       "socket, not a regular file"},
      {"a folder", dir_ / "out/folder",
       "cannot write the report \"" + dir_ / "out/folder" + "\": it is a folder"},
      {"a link at .partial", dir_ / "out/partial-link.jsonl",
       "cannot write the report \"" + dir_ / "out/partial-link.jsonl.partial" +
           "\": it is a symbolic link, a FIFO, a device or a socket, not a regular file"},
      {"a FIFO at .partial", dir_ / "out/partial-fifo.jsonl",
       "cannot write the report \"" + dir_ / "out/partial-fifo.jsonl.partial" +
           "\": it is a symbolic link, a FIFO, a device or a socket, not a regular file"},
      {"a folder at .partial", dir_ / "out/partial-folder.jsonl",
       "cannot write the report \"" + dir_ / "out/partial-folder.jsonl.partial" +
           "\": it is a folder"},
      {"an empty name", "", "--report: the file name is empty"},
      {"a source file of a data set", dir_ / "drive/site/N1A.TXT",
       "cannot write the report \"" + dir_ / "drive/site/N1A.TXT" +
           "\": it lies inside the folder \"" + dir_ / "drive" +
           "\" that is converted; write it outside that folder"},
      {"the drive's top folder", dir_ / "drive/report.jsonl",
       "cannot write the report \"" + dir_ / "drive/report.jsonl" +
           "\": it lies inside the folder \"" + dir_ / "drive" +
           "\" that is converted; write it outside that folder"},
      {"the drive through a link", dir_ / "out/into-drive/report.jsonl",
       "cannot write the report \"" + dir_ / "out/into-drive/report.jsonl" +
           "\": it lies inside the folder \"" + dir_ / "drive" +
           "\" that is converted; write it outside that folder"},
  };
  const std::map<std::string, std::string> before = Tree(dir_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult result = RunCli(io_, "--report " + Quoted(c.report) + " " + Args());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "v4convert-cli: " + c.line + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Tree(dir_.path()), before);
  }
  // Beside the drive a report is fine, also when its name is held by a regular file.
  test::WriteBytes(dir_ / "report.jsonl.partial", "left by a run that was cut short");
  CliResult beside = RunCli(io_, "--report " + Quoted(dir_ / "report.jsonl") + " " + Args());
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(ReadReport(dir_ / "report.jsonl").back()["status"], "done");
  EXPECT_FALSE(test::Exists(dir_ / "report.jsonl.partial"));
}

// A read-only drive converts nothing, and the run must not extend the shared files of the
// pattern directory for it either: refused before start-up holds or settles anything there. The
// drive is mounted read-only in a mount namespace of the run's own.
TEST(CliReadOnlyTest, ADriveMountedReadOnlyIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  TempDir io;
  test::BuildGeneratedDrive(dir.path(), 3);
  const std::string drive = dir / "drive";
  const std::string in_namespace =
      "unshare --user --map-root-user --mount sh -c 'mount --bind " + Quoted(drive) + " " +
      Quoted(drive) + " && mount -o remount,bind,ro " + Quoted(drive) + " " + Quoted(drive);
  if (std::system((in_namespace + " && ! touch " + Quoted(drive + "/probe") +
                   " 2>/dev/null' >/dev/null 2>&1")
                      .c_str()) != 0) {
    GTEST_SKIP() << "no read-only mount in a namespace of its own here";
  }
  const std::map<std::string, std::string> before = Tree(dir.path());
  const std::string report = io / "report.jsonl";
  CliResult result = RunCli(io,
                            "--report " + Quoted(report) + " --settings-dir " +
                                Quoted(dir / "settings") + " " + Quoted(drive),
                            in_namespace + " && exec \"$0\" \"$@\"'");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "v4convert-cli: the folder \"" + drive +
                            "\" lies on a drive mounted read-only: nothing was converted\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Tree(dir.path()), before);  // no lock file, no name, no pattern
  std::vector<Json> lines = ReadReport(report);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["status"], "refused");
  EXPECT_EQ(lines[0]["exit_status"], 2);
  EXPECT_EQ(lines[0]["files_written"], 0);
}

// A version-4 pattern directory that is not there (or is no folder) would let the first data
// set's title sheet be written before the run fails: refused before anything is written, the
// folder named in full also where the setting is relative (read, as ever, from the working
// folder).
TEST_F(CliTest, APatternDirectoryThatIsNotThereIsRefusedBeforeAnythingIsWritten) {
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", kPlainLayer);
  test::WriteBytes(dir_ / "a-file", "x");
  struct Case {
    const char* name;
    std::string setting;
    std::string line;
  } cases[] = {
      {"absent", dir_ / "missing/",
       "the version-4 pattern-data directory \"" + dir_ / "missing" + "\" does not exist"},
      {"relative and absent", "missing/",
       "the version-4 pattern-data directory \"" + dir_ / "missing" + "\" does not exist"},
      {"a file", dir_ / "a-file/",
       "the version-4 pattern-data directory \"" + dir_ / "a-file" + "\" is no folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteCp932(dir_ / "settings/Patdat32.ini", "[PATDAT]\n" + c.setting + "\n");
    const std::map<std::string, std::string> before = Tree(dir_.path());
    for (const char* dry : {"", "-n "}) {
      CliResult result = RunCli(io_, dry + Args(), "cd " + Quoted(dir_.path()) + " &&");
      EXPECT_EQ(result.status, 2) << dry;
      EXPECT_EQ(result.err, "v4convert-cli: " + c.line + "\nv4convert-cli: settings file read: \"" +
                                dir_ / "settings/Patdat32.ini" +
                                "\" (its second line names the version-4 pattern-data "
                                "directory)\nv4convert-cli: set it with --set-new-pattern-dir "
                                "DIR, or write the file by hand: a first line such as "
                                "\"[PATDAT]\", the directory on the second\n")
          << dry;
      EXPECT_EQ(Tree(dir_.path()), before) << dry;
    }
  }
}

// The number of jobs is plain decimal digits, from 1 to 64; a sign, a blank or a base prefix
// that a number reader would take is refused, and leading zeros are decimal digits, not an
// octal number ("064" is 64, which as octal would be 52; "065" is 65, too many).
TEST_F(CliTest, JobsArePlainDecimalDigits) {
  struct Case {
    const char* jobs;
    int status;
  } cases[] = {{"3", 0},   {"64", 0},  {"1", 0},    {"08", 0},  {"064", 0},
               {"+3", 2},  {" 3", 2},  {"3 ", 2},   {"0x8", 2}, {"-1", 2},
               {"0", 2},   {"00", 2},  {"65", 2},   {"065", 2}, {"", 2},
               {"3.0", 2}, {"1e1", 2}, {"0b11", 2}, {"３", 2},  {"99999999999999999999", 2}};
  for (const Case& c : cases) {
    CliResult result = RunCli(io_, "-n --jobs " + Quoted(c.jobs) + " " + Args());
    EXPECT_EQ(result.status, c.status) << "\"" << c.jobs << "\": " << result.err;
  }
}

TEST_F(CliTest, AnotherConversionUsingThePatternDirectoryIsWaitedFor) {
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", "  1,   1.50,0,0,0,0,0,0\n");
  // The test itself plays the other conversion by holding the lock of the pattern folder.
  std::unique_ptr<FileLock> other = SystemFileSystem().TryLockFile(dir_ / "new/V4CONVERT.LCK");
  ASSERT_TRUE(other);
  const std::string busy = "v4convert-cli: " + PatternDirBusyMessage(dir_ / "new/");

  CliResult refused = RunCli(io_, "--no-wait " + Args());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(Lines(refused.err).at(0), busy) << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(test::Exists(dir_ / "drive/site/X1.txt"));

  // The refused run left the same message there. Without the removal the loop below could read
  // that text instead of what the second run writes.
  std::filesystem::remove(io_ / "err");
  ::fflush(nullptr);
  // The run has to go on beside the test. std::system would return only after the run had ended,
  // and the run would wait for a lock that this very thread holds.
  pid_t cli = ::fork();
  ASSERT_GE(cli, 0);
  if (cli == 0) {
    ::execl("/bin/sh", "sh", "-c", CliCommand(io_, Args()).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The run says once that it waits, and waits: it has converted nothing and not ended.
  const std::string waiting = busy + "; waiting until it is free\n";
  auto err = [&] { return test::Exists(io_ / "err") ? test::ReadBytes(io_ / "err") : ""; };
  // Waits up to 3000 times 10 ms, about 30 seconds. Comparing the whole text also covers a line
  // that is only half written: it is simply read again.
  for (int i = 0; i < 3000 && err() != waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(err(), waiting);
  int raw = 0;
  // With WNOHANG waitpid gives 0 while the child is still running; its process number would mean
  // that it has ended.
  EXPECT_EQ(::waitpid(cli, &raw, WNOHANG), 0);
  EXPECT_FALSE(test::Exists(dir_ / "drive/site/X1.txt"));

  // Gives the lock back, after which the run has to go on by itself; the next call blocks until it
  // has ended.
  other.reset();
  ASSERT_EQ(::waitpid(cli, &raw, 0), cli);
  CliResult waited = Finished(io_, raw);
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_EQ(waited.out, "変換が正常に終了しました。\n");
  // The message about waiting comes first and the summary follows it, hence a comparison of the
  // beginning only.
  EXPECT_EQ(waited.err.rfind(waiting, 0), 0u) << waited.err;
  EXPECT_TRUE(test::Exists(dir_ / "drive/site/X1.txt"));
}

TEST_F(CliTest, HelpAndVersion) {
  CliResult help = RunCli(io_, "--help");
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"--settings-dir", "--dry-run", "--quiet", "--verbose", "--report",
                           "--no-wait", "--jobs", "Exit status:", "130", "143"}) {
    // 130 and 143 are the exit statuses after SIGINT and SIGTERM, which CliStopTest checks on real
    // runs.
    EXPECT_TRUE(Contains(help.out, part)) << part;
  }
  CliResult version = RunCli(io_, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(Contains(version.out, "v4convert-cli"));
}

// The dry run lists what a run would convert, in its order, and leaves every byte as it was,
// although the run itself would leave a settings file behind and settle an unfinished change
// of the shared files.
TEST_F(CliTest, ADryRunListsTheRunsDataSetsAndChangesNothing) {
  // "b" is made before "a", so the expected order cannot come from the order of creation. "done"
  // already has its "X1.txt" and must not be listed.
  test::WriteCp932(dir_ / "drive/b/N1A.TXT", kPlainLayer);
  test::WriteCp932(dir_ / "drive/a/N1A.TXT", kPlainLayer);
  test::WriteCp932(dir_ / "drive/a/deeper/N1A.TXT", kPlainLayer);
  test::WriteCp932(dir_ / "drive/done/N1A.TXT", kPlainLayer);
  test::WriteCp932(dir_ / "drive/done/X1.txt", "x\n");
  // If the search followed the link, the data sets of "a" would be listed a second time under
  // "link".
  std::filesystem::create_directory_symlink(dir_ / "drive/a", dir_ / "drive/link");
  // Two things that the real run changes and the dry run must not: the missing "Patdat.ini", which
  // the run creates, and the leftover ".v4new" file, which it removes.
  std::filesystem::remove(dir_ / "settings/Patdat.ini");
  test::WriteBytes(dir_ / "new/KSPAT.DAT.v4new", "left by a run that was cut short");
  // Taken after all preparations, with file contents and link targets, so that any change by the
  // dry run shows.
  const std::map<std::string, std::string> before = Tree(dir_.path());

  CliResult dry = RunCli(io_, "-n " + Args());
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, dir_ / "drive/a\n" + dir_ / "drive/a/deeper\n" + dir_ / "drive/b\n");
  EXPECT_EQ(dry.err, "v4convert-cli: warning: the symbolic link \"" + dir_ / "drive/link" +
                         "\" leads to a folder and was not followed: data sets behind it were "
                         "not searched\nv4convert-cli: 3 data sets would be converted\n");
  EXPECT_EQ(Tree(dir_.path()), before);

  // The run converts them in that order, and does write what the dry run left alone.
  CliResult run = RunCli(io_, "--report " + Quoted(dir_ / "report.jsonl") + " " + Args());
  EXPECT_EQ(run.status, 0) << run.err;
  std::string order;
  // The totals line is passed over, so that one folder per line remains, in the form in which the
  // dry run prints its list.
  for (const Json& object : ReadReport(dir_ / "report.jsonl")) {
    if (object["record"] == "data_set") order += object["folder"].get<std::string>() + "\n";
  }
  EXPECT_EQ(order, dry.out);
  EXPECT_TRUE(test::Exists(dir_ / "settings/Patdat.ini"));
  EXPECT_FALSE(test::Exists(dir_ / "new/KSPAT.DAT.v4new"));
}

TEST_F(CliTest, TheSettingsFolderDefaultsToTheWindowsOne) {
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", kPlainLayer);
  // Goes in front of the command and holds for that one process only. The folder it names does not
  // exist yet.
  const std::string environment = "XDG_CONFIG_HOME=" + Quoted(dir_ / "config");
  // Args() is not used here because it names a settings folder, and this test is about leaving
  // that out.
  const std::string drive = Quoted(dir_ / "drive");
  const std::map<std::string, std::string> before = Tree(dir_.path());

  // A dry run does not even make the folder.
  CliResult dry = RunCli(io_, "-n " + drive, environment);
  EXPECT_EQ(dry.status, 2);
  EXPECT_TRUE(Contains(dry.err, "settings file read: \"" + dir_ / "config/v4convert/Patdat32.ini" +
                                    "\", which does not exist"))
      << dry.err;
  EXPECT_EQ(Tree(dir_.path()), before);

  // The run makes it and leaves an empty "Patdat32.ini" there to be filled in.
  CliResult refused = RunCli(io_, drive, environment);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(test::ReadBytes(dir_ / "config/v4convert/Patdat32.ini"), "");

  // The refused run has just left an empty file of this name; without overwrite_existing the copy
  // would fail on it.
  std::filesystem::copy_file(dir_ / "settings/Patdat32.ini", dir_ / "config/v4convert/Patdat32.ini",
                             std::filesystem::copy_options::overwrite_existing);
  CliResult run = RunCli(io_, drive, environment);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(test::Exists(dir_ / "drive/site/X1.txt"));
}

// Two data sets, one name registered with a new pattern, one taken over from "XKISHITU.TXT",
// a dictionary that cannot be loaded and a link the search does not follow.
TEST_F(CliTest, TheSummaryAndTheReportTellWhatTheRunDid) {
  test::WriteCp932(dir_ / "old/KISHITU.TXT", "1,砂,,,,20\n2,粘土,,,,21\n");
  test::WriteCp932(dir_ / "old/MAJIRI.TXT", "1,混じり,,,,99999\n");  // too large: left empty
  test::WriteBytes(dir_ / "old/KSPCNTL.DAT", "   1   0  21" + std::string(24, ' '));
  test::WriteBytes(dir_ / "old/KSPAT.DAT", "   1   4   1   1   1   3   2   4   4   0");
  test::WriteCp932(dir_ / "new/XKISHITU.TXT", "0900,砂,    ,    ,    ,0020\n");
  test::WriteCp932(dir_ / "drive/s1/N1A.TXT", "  1,   1.50,0,0,2,0,0,0\n");
  test::WriteCp932(dir_ / "drive/s2/N1A.TXT", "  1,   1.50,0,0,1,0,0,0\n");
  std::filesystem::create_directory_symlink(dir_ / "drive/s1", dir_ / "drive/link");

  CliResult result = RunCli(io_, "--report " + Quoted(dir_ / "report.jsonl") + " " + Args());
  EXPECT_EQ(result.status, 0) << result.err;
  // Warnings change neither the result text nor the exit status.
  EXPECT_EQ(result.out, "変換が正常に終了しました。\n");
  const std::string dictionary_warning =
      "a dictionary was left empty: the number 99999 does not fit a 16-bit integer in record 1 "
      "of \"" +
      dir_ / "old/MAJIRI.TXT\"";
  const std::string link_warning = "the symbolic link \"" + dir_ / "drive/link" +
                                   "\" leads to a folder and was not followed: data sets behind "
                                   "it were not searched";
  std::vector<std::string> lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 13u) << result.err;
  EXPECT_TRUE(Contains(lines[0], "v4convert-cli: warning: a dictionary was left empty: "))
      << lines[0];
  EXPECT_EQ(lines[1], "v4convert-cli: warning: " + link_warning);
  EXPECT_EQ(lines[2], "v4convert-cli: summary (done)");
  EXPECT_EQ(lines[3], "  data sets found     2");
  EXPECT_EQ(lines[4], "  converted           2");
  EXPECT_EQ(lines[5], "  left unconverted    0");
  EXPECT_EQ(lines[6], "  names registered    2 (1 taken over from XKISHITU.TXT)");
  EXPECT_EQ(lines[7], "  patterns added      1");
  EXPECT_EQ(lines[9], "  warnings            2");
  EXPECT_EQ(lines[10].rfind("  time                ", 0), 0u) << lines[10];
  EXPECT_EQ(lines[11], "  report              " + dir_ / "report.jsonl");
  EXPECT_EQ(lines[12].rfind("  kept as run         ", 0), 0u) << lines[12];

  std::vector<Json> report = ReadReport(dir_ / "report.jsonl");
  ASSERT_EQ(report.size(), 3u);
  const Json& s1 = report[0];
  EXPECT_EQ(s1["record"], "data_set");
  EXPECT_EQ(s1["folder"], dir_ / "drive/s1");
  EXPECT_EQ(s1["status"], "converted");
  EXPECT_EQ(s1["error"], nullptr);
  EXPECT_EQ(s1["names"], Json::parse(R"([{"name":"粘土","code":"1000","pattern":1000,)"
                                     R"("pattern_added":true}])"));
  EXPECT_EQ(s1["warnings"], Json::array());
  EXPECT_GE(s1["seconds"].get<double>(), 0.0);
  // Every file written, with the size it had after the data set; temporaries are not among
  // them. "KISHITU.TXT" grows again in the second data set.
  auto files_of = [](const Json& data_set) {
    std::map<std::string, std::int64_t> files;
    for (const Json& file : data_set["files"]) files[file["path"]] = file["size"];
    return files;
  };
  auto size_now = [](const std::string& path) {
    return static_cast<std::int64_t>(std::filesystem::file_size(path));
  };
  std::map<std::string, std::int64_t> s1_files = files_of(s1);
  for (const std::string& path :
       {dir_ / "drive/s1/X1.txt", dir_ / "new/KISHITU.TXT", dir_ / "new/XKISHITU.TXT",
        dir_ / "new/KSPAT.DAT", dir_ / "new/KSPCNTL.DAT"}) {
    EXPECT_EQ(s1_files.count(path), 1u) << path;
  }
  EXPECT_EQ(s1_files[dir_ / "drive/s1/X1.txt"], size_now(dir_ / "drive/s1/X1.txt"));
  EXPECT_EQ(s1_files[dir_ / "new/KSPAT.DAT"], size_now(dir_ / "new/KSPAT.DAT"));
  for (const auto& [path, size] : s1_files) {
    EXPECT_TRUE(test::Exists(path)) << path;
    EXPECT_FALSE(Contains(path, ".partial") || Contains(path, ".v4new")) << path;
  }
  std::map<std::string, std::int64_t> s2_files = files_of(report[1]);
  EXPECT_GT(s2_files[dir_ / "new/KISHITU.TXT"], s1_files[dir_ / "new/KISHITU.TXT"]);
  EXPECT_EQ(s2_files[dir_ / "new/KISHITU.TXT"], size_now(dir_ / "new/KISHITU.TXT"));
  EXPECT_EQ(s2_files.count(dir_ / "new/KSPAT.DAT"), 0u);  // no pattern added there
  EXPECT_EQ(report[1]["names"], Json::parse(R"([{"name":"砂","code":"0900","pattern":20,)"
                                            R"("pattern_added":false}])"));

  const Json& totals = report[2];
  EXPECT_EQ(totals["record"], "totals");
  EXPECT_EQ(totals["status"], "done");
  EXPECT_EQ(totals["exit_status"], 0);
  EXPECT_EQ(totals["signal"], nullptr);
  EXPECT_EQ(totals["root"], dir_ / "drive");
  EXPECT_EQ(totals["search_complete"], true);
  EXPECT_EQ(totals["data_sets_found"], 2);
  EXPECT_EQ(totals["converted"], 2);
  EXPECT_EQ(totals["not_converted"], 0);
  EXPECT_EQ(totals["names_registered"], 2);
  EXPECT_EQ(totals["patterns_added"], 1);
  EXPECT_EQ(totals["warnings"], Json({dictionary_warning, link_warning}));
  EXPECT_EQ(lines[8],
            "  files written       " + std::to_string(totals["files_written"].get<int>()));
  EXPECT_FALSE(test::Exists(dir_ / "report.jsonl.partial"));
}

// The report of a run with its times (also the run id, a time) left out and `root` written as
// "<tree>", so that the reports of two trees compare.
std::vector<Json> ComparableReport(const std::string& path, const std::string& root) {
  std::vector<Json> report = ReadReport(path);
  std::function<void(Json&)> rooted = [&](Json& value) {
    if (value.is_string()) {
      std::string text = value.get<std::string>();
      for (std::size_t at; (at = text.find(root)) != std::string::npos;) {
        text.replace(at, root.size(), "<tree>");
      }
      value = text;
    } else if (value.is_structured()) {
      for (Json& element : value) rooted(element);
    }
  };
  for (Json& object : report) {
    object.erase("seconds");
    object.erase("run_id");
    rooted(object);
  }
  return report;
}

// A tree of the pattern directories without the runs kept there to be taken back.
std::map<std::string, std::string> WithoutKeptRuns(std::map<std::string, std::string> tree) {
  std::erase_if(tree, [](const auto& entry) { return Contains(entry.first, "/V4CONVERT.UNDO"); });
  return tree;
}

TEST(CliJobsTest, ARunWithSeveralJobsWritesTheFilesTheReportAndTheSummaryOfARunWithOne) {
  constexpr int kDataSets = 12;
  std::optional<std::vector<Json>> one_job_report;
  std::optional<std::map<std::string, std::string>> one_job_tree;
  std::vector<std::string> one_job_summary;
  for (const char* jobs : {"1", "6"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    TempDir dir;
    TempDir io;
    test::BuildGeneratedDrive(dir.path(), kDataSets);
    CliResult result =
        RunCli(io, std::string("--jobs ") + jobs + " --report " + Quoted(dir / "report.jsonl") +
                       " --settings-dir " + Quoted(dir / "settings") + " " + Quoted(dir / "drive"));
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<Json> report = ComparableReport(dir / "report.jsonl", dir.path());
    ASSERT_EQ(report.size(), static_cast<std::size_t>(kDataSets) + 1);
    EXPECT_GT(report.back()["names_registered"].get<int>(), 5);
    std::filesystem::remove(dir / "report.jsonl");
    std::map<std::string, std::string> tree = WithoutKeptRuns(Tree(dir / "patterns"));
    for (auto& [name, content] : Tree(dir / "drive")) tree["drive" + name] = content;
    // The summary but its time, the report's folder and the run's id.
    std::vector<std::string> summary;
    for (const std::string& line : Lines(result.err)) {
      if (line.rfind("  time ", 0) != 0 && line.rfind("  report ", 0) != 0 &&
          line.rfind("  kept as run ", 0) != 0) {
        summary.push_back(line);
      }
    }
    if (!one_job_report) {
      one_job_report = report;
      one_job_tree = tree;
      one_job_summary = summary;
      continue;
    }
    // Every data set with the same files written, their sizes after it, and its names.
    for (std::size_t i = 0; i < report.size(); ++i) {
      EXPECT_EQ(report[i], (*one_job_report)[i]) << "report line " << i + 1;
    }
    EXPECT_TRUE(tree == *one_job_tree);
    EXPECT_EQ(summary, one_job_summary);
  }
}

// The same drive at a short path and below 30 levels of 150-character names, far beyond the
// longest path the system takes in one call: every data set is found and converted into the
// very files, bytes and report it gets at the short path.
//
// (The pattern directories' trees compare without the runs kept to be taken back, whose ids
// are times.)
TEST(CliDeepTest, DataSetsBeyondTheLongestPathAreConvertedAsAtAShortPath) {
  constexpr int kDataSets = 6;
  std::optional<std::vector<Json>> short_report;
  std::optional<std::map<std::string, std::string>> short_tree;
  for (bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "beyond the longest path" : "at a short path");
    TempDir dir;
    TempDir io;
    test::BuildGeneratedDrive(dir.path(), kDataSets);
    const std::string drive = dir / "drive";
    std::optional<test::DeepFolder> chain;
    std::vector<std::string> sites;
    for (const auto& entry : std::filesystem::directory_iterator(drive)) {
      sites.push_back(entry.path().filename().string());
    }
    if (deep) {
      // The drive's folders go to the bottom of the chain, in the same order.
      chain.emplace(drive, 30, 150);
      ASSERT_GT(chain->path().size(), 4096u);
      for (const std::string& site : sites) {
        std::filesystem::rename(drive + "/" + site, chain->alias() + "/" + site);
      }
    }
    CliResult result = RunCli(io, "--report " + Quoted(dir / "report.jsonl") + " --settings-dir " +
                                      Quoted(dir / "settings") + " " + Quoted(drive));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, "  warnings            0\n")) << result.err;
    if (deep) {
      // Back where they were at the short path, so that the trees and reports compare.
      for (const std::string& site : sites) {
        std::filesystem::rename(chain->alias() + "/" + site, drive + "/" + site);
      }
      ASSERT_TRUE(test::RemoveTree(chain->top()));
      std::string text = test::ReadBytes(dir / "report.jsonl");
      for (std::size_t at; (at = text.find(chain->path())) != std::string::npos;) {
        text.replace(at, chain->path().size(), drive);
      }
      test::WriteBytes(dir / "report.jsonl", text);
    }
    std::vector<Json> report = ComparableReport(dir / "report.jsonl", dir.path());
    std::filesystem::remove(dir / "report.jsonl");
    ASSERT_EQ(report.size(), static_cast<std::size_t>(kDataSets) + 1);
    EXPECT_EQ(report.back()["converted"], kDataSets);
    EXPECT_EQ(report.back()["search_complete"], true);
    std::map<std::string, std::string> tree = WithoutKeptRuns(Tree(dir / "patterns"));
    for (auto& [name, content] : Tree(drive)) tree["drive" + name] = content;
    if (!short_report) {
      short_report = report;
      short_tree = tree;
      continue;
    }
    for (std::size_t i = 0; i < report.size(); ++i) {
      EXPECT_EQ(report[i], (*short_report)[i]) << "report line " << i + 1;
    }
    EXPECT_TRUE(tree == *short_tree);
  }
}

// A folder the search may list but not look into, and one it may not even list: each is told
// of, the data sets beside them are converted, and the search counts as incomplete, also in a
// run that fails after it.
TEST_F(CliTest, AFolderTheSearchCannotReachIsToldOfAndTheSearchIsIncomplete) {
  test::WriteCp932(dir_ / "drive/s1/N1A.TXT", kPlainLayer);
  test::WriteCp932(dir_ / "drive/sealed/s2/N1A.TXT", kPlainLayer);
  test::WriteCp932(dir_ / "drive/shut/s3/N1A.TXT", kPlainLayer);
  // Root passes every permission check; without the powers to, it is bound like anyone.
  const std::string as_anyone =
      ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
  if (!as_anyone.empty() && std::system((as_anyone + "true").c_str()) != 0) {
    GTEST_SKIP() << "root cannot give up its powers here";
  }
  const std::vector<std::string> warnings = {
      "cannot list the folder \"" + dir_ / "drive/sealed/" +
          "\": Permission denied: the data sets in it and below it were not searched",
      "cannot examine \"" + dir_ / "drive/shut/s3/" + "\": Permission denied: the folder \"" +
          dir_ / "drive/shut/" +
          "\" was not searched in full, data sets in it may have been missed"};
  // First a folder where s1's "X1.txt" is to be written makes the run fail, then it is gone.
  std::filesystem::create_directories(dir_ / "drive/s1/X1.txt.partial");
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "a run that fails" : "a run that is done");
    namespace fs = std::filesystem;
    fs::permissions(dir_ / "drive/sealed", fs::perms::none);
    fs::permissions(dir_ / "drive/shut", fs::perms::owner_read);  // listed, not looked into
    CliResult result = Finished(
        io_, std::system((as_anyone + CliCommand(io_, "--report " + Quoted(dir_ / "report.jsonl") +
                                                          " " + Args()))
                             .c_str()));
    fs::permissions(dir_ / "drive/sealed", fs::perms::owner_all);
    fs::permissions(dir_ / "drive/shut", fs::perms::owner_all);
    EXPECT_EQ(result.status, fails ? 1 : 0) << result.err;
    EXPECT_EQ(result.out, fails ? "" : "変換が正常に終了しました。\n");
    EXPECT_EQ(test::Exists(dir_ / "drive/s1/X1.txt"), !fails);
    EXPECT_FALSE(test::Exists(dir_ / "drive/sealed/s2/X1.txt"));
    EXPECT_FALSE(test::Exists(dir_ / "drive/shut/s3/X1.txt"));
    for (const std::string& warning : warnings) {
      EXPECT_TRUE(Contains(result.err, "v4convert-cli: warning: " + warning + "\n")) << result.err;
    }
    EXPECT_TRUE(Contains(result.err,
                         "  data sets found     1 (some folders could not be searched, see the "
                         "warnings: more may be there)\n"))
        << result.err;
    std::vector<Json> report = ReadReport(dir_ / "report.jsonl");
    ASSERT_EQ(report.size(), 2u);
    const Json& totals = report[1];
    EXPECT_EQ(totals["status"], fails ? "failed" : "done");
    EXPECT_EQ(totals["search_complete"], false);
    EXPECT_EQ(totals["data_sets_found"], 1);
    EXPECT_EQ(totals["converted"], fails ? 0 : 1);
    EXPECT_EQ(totals["warnings"], Json(warnings));
    std::filesystem::remove(dir_ / "drive/s1/X1.txt.partial");
  }
}

TEST_F(CliTest, AtMostTwentyWarningLinesAndQuietHasNone) {
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", kPlainLayer);
  for (int i = 0; i < 23; ++i) {
    // Numbers from 100 to 122 all have three digits, so sorting by name is sorting by number. Each
    // link gives one warning.
    std::filesystem::create_directory_symlink(dir_ / "drive/site",
                                              dir_ / ("drive/link" + std::to_string(100 + i)));
  }
  CliResult loud = RunCli(io_, "-n " + Args());
  std::vector<std::string> lines = Lines(loud.err);
  // Twenty warnings, the line that counts the 3 left over (23 - 20), and the result of the dry
  // run. The last warning shown, at index 19, is thus that of "link119".
  ASSERT_EQ(lines.size(), 22u) << loud.err;
  EXPECT_EQ(
      lines[19].rfind("v4convert-cli: warning: the symbolic link \"" + dir_ / "drive/link119", 0),
      0u);
  EXPECT_EQ(lines[20], "v4convert-cli: and 3 more warnings (--report FILE lists them all)");
  EXPECT_EQ(lines[21], "v4convert-cli: 1 data set would be converted");

  // Without "-n" this is a real run and has a summary. Quiet drops the warning lines, but their
  // number there must still be the full 23.
  CliResult quiet = RunCli(io_, "-q " + Args());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_FALSE(Contains(quiet.err, "warning: ")) << quiet.err;
  EXPECT_TRUE(Contains(quiet.err, "  warnings            23\n")) << quiet.err;
}

// The built program as a child of its own, so that a signal reaches it and nothing else.
class Child {
 public:
  // Starts the program directly, without a shell in between, so that the process number kept here
  // is the program's own. Only the child goes through the branch; it ends in execv or, if that
  // fails, with status 127.
  Child(const std::vector<std::string>& arguments, const std::string& out, const std::string& err) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // The test runner may have had the signals ignored; the program starts as from a shell.
      std::signal(SIGINT, SIG_DFL);
      std::signal(SIGTERM, SIG_DFL);
      int in = ::open("/dev/null", O_RDONLY);
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(o, 1);
      ::dup2(e, 2);
      std::vector<char*> argv;
      std::string program = V4_CLI_PATH;
      argv.push_back(program.data());
      // execv wants writable strings and a null pointer at the end. The pointers lead into
      // `program` and these copies, which therefore have to live until the call.
      std::vector<std::string> copies = arguments;
      for (std::string& argument : copies) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  // A test that stops early at an ASSERT leaves the program running; it is killed and then waited
  // for, so that no process stays behind.
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // The raw wait status.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The number may be given to another process once the child has been waited for; with -1 the
    // destructor sends it nothing.
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
};

// Looks every 200 microseconds, so that the caller can act soon after the file appears, and gives
// up with false after 60 seconds. The steady clock keeps that limit when the system time is
// changed.
bool WaitFor(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!test::Exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The exit status is 128 plus the signal's number: 130 for SIGINT (2) and 143 for SIGTERM (15).
// The name is both the suffix of the test's name and the "signal" of the report.
struct StopCase {
  int signal;
  int exitStatus;
  const char* name;
};

class CliStopTest : public CliTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CliStopTest, AStopSignalFinishesTheDataSetUnderWayAndSaysSo) {
  const StopCase& c = GetParam();
  // About a second of work under the sanitizers: the signal comes well before the end.
  constexpr int kDataSets = 300;
  for (int i = 0; i < kDataSets; ++i) {
    // Counting from 1000 keeps the names equally long, so the sorted order is that of `i` and
    // report line `i` belongs to folder s(1000 + i).
    test::WriteCp932(dir_ / ("drive/s" + std::to_string(1000 + i) + "/N1A.TXT"), kPlainLayer);
  }
  Child child(
      {"--settings-dir", dir_ / "settings", "--report", dir_ / "report.jsonl", dir_ / "drive"},
      io_ / "out", io_ / "err");
  // The first finished layer file shows that the run is converting. A signal sent right after the
  // start could arrive before any data set has begun.
  ASSERT_TRUE(WaitFor(dir_ / "drive/s1000/X1.txt"));
  child.Signal(c.signal);
  const int status = child.Wait();
  // The program has to catch the signal and exit by itself; being ended by the signal would leave
  // no exit status to compare.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), c.exitStatus);

  std::vector<Json> report = ReadReport(dir_ / "report.jsonl");
  // Each data set has its line although the run stopped early, since those not begun are reported
  // too.
  ASSERT_EQ(report.size(), static_cast<std::size_t>(kDataSets) + 1);
  const Json& totals = report.back();
  EXPECT_EQ(totals["status"], "interrupted");
  EXPECT_EQ(totals["signal"], c.name);
  EXPECT_EQ(totals["exit_status"], c.exitStatus);
  EXPECT_EQ(totals["data_sets_found"], kDataSets);
  const int converted = totals["converted"];
  EXPECT_GE(converted, 1);
  // If all were converted, the signal came too late and the test would show nothing about
  // stopping.
  EXPECT_LT(converted, kDataSets) << "the run ended before the signal came";
  // The data sets before the stop are converted in full, the rest not begun.
  for (int i = 0; i < kDataSets; ++i) {
    const Json& data_set = report[static_cast<std::size_t>(i)];
    // The converted ones must be the first in order without a gap, in the report as well as on
    // disk.
    const bool done = i < converted;
    EXPECT_EQ(data_set["status"], done ? "converted" : "not_begun") << i;
    EXPECT_EQ(test::Exists(data_set["folder"].get<std::string>() + "/X1.txt"), done) << i;
  }
  const std::string err = test::ReadBytes(io_ / "err");
  EXPECT_TRUE(Contains(err, std::string("v4convert-cli: summary (interrupted by ") + c.name + ")"))
      << err;
  EXPECT_TRUE(Contains(err, "  converted           " + std::to_string(converted) + "\n")) << err;
  // An interrupted run prints neither of the two result texts.
  EXPECT_EQ(test::ReadBytes(io_ / "out"), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStopTest,
                         ::testing::Values(StopCase{SIGINT, 130, "SIGINT"},
                                           StopCase{SIGTERM, 143, "SIGTERM"}),
                         [](const ::testing::TestParamInfo<StopCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The program in the language a user's shell chooses with LANG alone.
struct LanguageCase {
  const char* name;
  // The value of LANG for the program; the cases differ in it and in the texts expected from it.
  const char* lang;
  // Set where the texts appear only if the system has that locale; the tests are skipped when it
  // is not installed.
  bool needsJapaneseLocale;
  // The texts in that language; "<dir>" stands for the test's folder.
  const char* dictionaryWarning;
  const char* linkWarning;
  const char* failure;
  const char* summaryHeading;
  const char* summaryFound;
  const char* summaryUnconverted;
  const char* settingsFileLine;
  const char* usageLine;
  const char* rootLine;  // its description in the column of the others
  const char* exitStatusHeading;
};
// GoogleTest finds this by the type's namespace when it prints a parameter; without it, it would
// print the bytes of the struct.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

const LanguageCase kLanguageCases[] = {
    {"English", "C", false,
     "v4convert-cli: warning: a dictionary was left empty: the number 99999 does not fit a "
     "16-bit integer in record 1 of \"<dir>/old/MAJIRI.TXT\"",
     "v4convert-cli: warning: the symbolic link \"<dir>/drive/link\" leads to a folder and was "
     "not followed: data sets behind it were not searched",
     "v4convert-cli: cannot write \"<dir>/drive/b/X1.txt.partial\": it is a folder, not a "
     "regular file",
     "v4convert-cli: summary (failed)", "  data sets found     1",
     "  left unconverted    1 (1 failed, see the failure above)",
     "v4convert-cli: settings file read: \"<dir>/settings/Patdat32.ini\" (its second line names "
     "the version-4 pattern-data directory)\nv4convert-cli: set it with --set-new-pattern-dir DIR, "
     "or write the file by hand: a first line such as \"[PATDAT]\", the directory on the second",
     "Usage: v4convert-cli [OPTIONS] [ROOT]",
     "  ROOT                        folder whose tree is searched for data sets", "Exit status:"},
    {"Japanese", "ja_JP.UTF-8", true,
     "v4convert-cli: 警告: 辞書を読み込めなかったため空にしました: \"<dir>/old/MAJIRI.TXT\" "
     "のレコード 1: 数値 99999 は 16 ビット整数の範囲を超えています",
     "v4convert-cli: 警告: シンボリックリンク \"<dir>/drive/link\" "
     "はフォルダを指していますが、たどっていません: その先のデータセットは検索していません",
     "v4convert-cli: \"<dir>/drive/b/X1.txt.partial\" "
     "の書き込みができません: 対象はフォルダで、通常のファイルではありません",
     "v4convert-cli: 実行結果 (失敗)", "  検出したデータセット 1",
     "  未変換               1 (失敗 1 件、上のエラーを参照)",
     "v4convert-cli: 読み込んだ設定ファイル: \"<dir>/settings/Patdat32.ini\" (2 "
     "行目でＶｅｒ４のパターンデータディレクトリを指定します)\nv4convert-cli: "
     "--set-new-pattern-dir DIR で設定するか、ファイルを手で書いてください: 1 行目は "
     "\"[PATDAT]\" など、2 行目にディレクトリ",
     "使い方: v4convert-cli [オプション] [ROOT]",
     "  ROOT                        データセットを探すフォルダ (その下のフォルダもすべて探す)",
     "終了ステータス:"},
};

// Asks by loading the locale and giving it back at once; the locale of the test process does not
// change.
bool LocaleIsInstalled(const char* name) {
  locale_t locale = ::newlocale(LC_ALL_MASK, name, nullptr);
  if (locale == nullptr) return false;
  ::freelocale(locale);
  return true;
}

class CliLanguageTest : public CliTest, public ::testing::WithParamInterface<LanguageCase> {
 protected:
  void SetUp() override {
    if (GetParam().needsJapaneseLocale && !LocaleIsInstalled("ja_JP.UTF-8")) {
      // Leaves SetUp at once, before the fixture writes anything, and GoogleTest then does not run
      // the test's body.
      GTEST_SKIP() << "the locale ja_JP.UTF-8 is not installed (scripts/bootstrap generates it)";
    }
    CliTest::SetUp();
  }
  // Nothing of the test runner's own locale reaches the program.
  std::string Environment() const {
    // These variables outrank LANG, so one left over from the test runner would decide the
    // language instead. RunCli puts the text in front of the program's path, which makes "env" the
    // command that starts it.
    return std::string("env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=") + GetParam().lang;
  }
  // Puts this test's folder in place of each "<dir>", as the expected texts are constants and the
  // folder is known only at run time.
  std::string Text(const char* text) const {
    std::string result = text;
    for (std::size_t at; (at = result.find("<dir>")) != std::string::npos;) {
      result.replace(at, 5, dir_.path());
    }
    return result;
  }
};

// A dictionary that cannot be loaded, a link the search does not follow, and a data set whose
// layer file cannot be written: the warnings, the failure and the summary in the user's
// language; the report's field names and status values stay as they are.
TEST_P(CliLanguageTest, FailuresWarningsAndTheSummaryAreInTheUsersLanguage) {
  const LanguageCase& c = GetParam();
  test::WriteCp932(dir_ / "old/MAJIRI.TXT", "1,混じり,,,,99999\n");
  test::WriteCp932(dir_ / "drive/b/N1A.TXT", kPlainLayer);
  std::filesystem::create_directories(dir_ / "drive/b/X1.txt.partial");
  std::filesystem::create_directory_symlink(dir_ / "drive/b", dir_ / "drive/link");

  CliResult result =
      RunCli(io_, "--report " + Quoted(dir_ / "report.jsonl") + " " + Args(), Environment());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  std::vector<std::string> lines = Lines(result.err);
  // The checks below read up to index 6: two warnings, the failure, the heading and the first
  // three lines of the summary.
  ASSERT_GE(lines.size(), 7u) << result.err;
  EXPECT_EQ(lines[0], Text(c.dictionaryWarning));
  EXPECT_EQ(lines[1], Text(c.linkWarning));
  EXPECT_EQ(lines[2], Text(c.failure));
  EXPECT_EQ(lines[3], c.summaryHeading);
  EXPECT_EQ(lines[4], c.summaryFound);
  EXPECT_EQ(lines[6], c.summaryUnconverted);

  std::vector<Json> report = ReadReport(dir_ / "report.jsonl");
  // The data set behind the link is not counted again: one line for "b" and one for the totals.
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0]["record"], "data_set");
  EXPECT_EQ(report[0]["status"], "failed");
  EXPECT_EQ(report[1]["record"], "totals");
  EXPECT_EQ(report[1]["status"], "failed");
  // The report holds the failure without the program's name, so that beginning is cut off before
  // comparing. The text itself is in the user's language there too.
  const std::string failure = Text(c.failure).substr(std::string("v4convert-cli: ").size());
  EXPECT_EQ(report[1]["error"], failure);
}

// The system's own texts are the same in every language; the lines the command line adds to
// them are in the user's.
TEST_P(CliLanguageTest, TheResultTextsStayAsTheyAreInEveryLanguage) {
  // The expected result texts are written out here instead of coming from the case, because they
  // must be the same with either LANG.
  const LanguageCase& c = GetParam();
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", kPlainLayer);
  CliResult converted = RunCli(io_, Args(), Environment());
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(converted.out, "変換が正常に終了しました。\n");
  CliResult nothing = RunCli(io_, Args(), Environment());
  EXPECT_EQ(nothing.out, "変換データがありませんでした。\n");

  CliResult bad_drive =
      RunCli(io_, "--settings-dir " + Quoted(dir_ / "settings") + " " + Quoted(dir_ / "missing"),
             Environment());
  EXPECT_EQ(bad_drive.status, 2);
  EXPECT_EQ(bad_drive.err, "指定されたドライブは正しくありません。 \"" + dir_ / "missing" + "\"\n");

  test::WriteCp932(dir_ / "settings/Patdat32.ini", "[PATDAT]\n");
  CliResult no_setting = RunCli(io_, Args(), Environment());
  EXPECT_EQ(no_setting.status, 2);
  // Both kinds in one output: the first line is fixed, and the line after it, about the settings
  // file, comes from the case.
  EXPECT_EQ(no_setting.err, " PATDAT の設定がありません.\n" + Text(c.settingsFileLine) + "\n");
}

TEST_P(CliLanguageTest, TheHelpIsInTheUsersLanguage) {
  const LanguageCase& c = GetParam();
  CliResult help = RunCli(io_, "--help", Environment());
  EXPECT_EQ(help.status, 0);
  std::vector<std::string> lines = Lines(help.out);
  ASSERT_GE(lines.size(), 2u) << help.out;
  EXPECT_EQ(lines[1], c.usageLine);
  // The help has fixed places for the usage and the root folder, so a line added before them
  // shifts these indexes. `at` throws if the help is shorter than that.
  EXPECT_EQ(lines.at(4), c.rootLine);
  // With a line end on both sides the heading must be a line of its own, not a part of some
  // sentence.
  EXPECT_TRUE(Contains(help.out, std::string("\n") + c.exitStatusHeading + "\n")) << help.out;
}

// Bad arguments are told in the user's language, in the program's words, and the help shows
// none of the parser's (types, "excludes").
TEST_P(CliLanguageTest, BadArgumentsAreToldInTheUsersLanguage) {
  const bool japanese = std::string(GetParam().name) == "Japanese";
  struct Case {
    const char* arguments;
    const char* english;
    const char* japanese;
  };
  const Case cases[] = {
      {"--bogus x", "not an option of this program, or one argument too many: --bogus",
       "このプログラムのオプションではないか、引数が多すぎます: --bogus"},
      {"x y", "not an option of this program, or one argument too many: y",
       "このプログラムのオプションではないか、引数が多すぎます: y"},
      {"x --jobs", "--jobs needs a value", "--jobs には値が必要です"},
      {"-n --report r x", "--dry-run and --report cannot be given together",
       "--dry-run と --report は一緒に指定できません"},
      {"-q -v x", "-q/--quiet and -v/--verbose cannot be given together",
       "-q/--quiet と -v/--verbose は一緒に指定できません"},
      {"", "ROOT is required: the folder whose tree is searched for data sets",
       "ROOT を指定してください: データセットを探すフォルダです"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    CliResult result = RunCli(io_, c.arguments, Environment());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(Lines(result.err).at(0), japanese ? c.japanese : c.english) << result.err;
  }
  CliResult help = RunCli(io_, "--help", Environment());
  for (const char* word : {" TEXT", "Excludes", "同時指定不可", "UINT"}) {
    EXPECT_FALSE(Contains(help.out, word)) << word;
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, CliLanguageTest, ::testing::ValuesIn(kLanguageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace v4
