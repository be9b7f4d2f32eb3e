#include "run/startup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "io/errors.hpp"
#include "io/forwarding_file_system.hpp"
#include "io/path_form.hpp"
#include "io/process.hpp"
#include "run/conversion_run.hpp"
#include "support/generated_drive.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

// The directory is taken from the second line of the file, so a heading alone, or a second line of
// nothing but blanks, counts as no setting, just as a missing file does.
TEST(StartUp, RefusesWithoutTheNewDirectorySetting) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
  } cases[] = {{"absent", nullptr},
               {"empty", ""},
               {"one line", "[PATDAT]\r\n"},
               {"blank value", "[PATDAT]\r\n   \r\n"}};
  for (const Case& c : cases) {
    TempDir dir;
    if (c.content) test::WriteBytes(dir / "Patdat32.ini", c.content);
    ConversionState state(SystemFileSystem());
    state.settingsDir = dir.path();
    EXPECT_EQ(StartUp(state), StartupResult::kNoNewPatternDir) << c.name;
  }
}

TEST(StartUp, ReadsBothDirectories) {
  TempDir dir;
  std::filesystem::create_directories(test::FsPath(dir / "p/new"));
  test::WriteCp932(dir / "Patdat32.ini", "[PATDAT]\n  " + dir / "p/new/" + "  \n");
  ConversionState state(SystemFileSystem());
  state.settingsDir = dir.path();
  EXPECT_EQ(StartUp(state), StartupResult::kReady);
  EXPECT_EQ(state.newPatternDir, NativePath(dir / "p/new/"));
  // No "Patdat.ini": no old directory, and an empty one is left behind.
  EXPECT_EQ(state.oldPatternDir, "");
  EXPECT_TRUE(test::Exists(dir / "Patdat.ini"));
}

// Every file (with its bytes) and folder below `root`.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::FsPath(root))) {
    tree[entry.path().string()] =
        entry.is_directory() ? "folder" : "file " + test::ReadBytes(entry.path().string());
  }
  return tree;
}

// A setting that names no folder would let every data set's conversion fail after its first
// file is written; start-up refuses it before it holds or settles anything in the directory.
TEST(StartUp, RefusesANewDirectorySettingThatNamesNoFolder) {
  struct Case {
    const char* name;
    std::string setting;  // relative to the test's folder
    std::string folder;   // the full folder it names, relative to the test's folder
    bool isThere;         // something other than a folder is there
    StartupResult expected;
  } cases[] = {
      {"absent", "missing/", "missing", false, StartupResult::kNoNewPatternFolder},
      {"absent parent of a prefix", "missing/PAT", "missing", false,
       StartupResult::kNoNewPatternFolder},
      {"a file", "file/", "file", true, StartupResult::kNoNewPatternFolder},
      {"a folder", "new/", "new", false, StartupResult::kReady},
      // A prefix of the file names: their folder is there.
      {"prefix", "new/PAT", "new", false, StartupResult::kReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(test::FsPath(dir / "new"));
    test::WriteBytes(dir / "file", "x");
    test::WriteCp932(dir / "settings/Patdat32.ini", "[PATDAT]\n" + dir / c.setting + "\n");
    const auto before = Tree(dir.path());
    ConversionState state(SystemFileSystem());
    state.settingsDir = dir / "settings";
    EXPECT_EQ(StartUp(state), c.expected);
    if (c.expected == StartupResult::kReady) continue;
    EXPECT_EQ(Tree(dir.path()), before);  // no lock file, no "Patdat.ini"
    EXPECT_EQ(NewPatternFolder(state), NativePath(dir / c.folder));
    const std::string message = NoNewPatternFolderMessage(state.fs, NewPatternFolder(state));
    EXPECT_EQ(message, "the version-4 pattern-data directory \"" + NativePath(dir / c.folder) +
                           (c.isThere ? "\" is no folder" : "\" does not exist"));
  }
}

// The setting is read as it always was, relative to the working folder; only the message
// names the folder in full.
TEST(StartUp, ARelativeSettingIsNamedInFullWhenItIsRefused) {
  TempDir dir;
  test::WriteCp932(dir / "Patdat32.ini", "[PATDAT]\nno-such-folder-here/\n");
  ConversionState state(SystemFileSystem());
  state.settingsDir = dir.path();
  ASSERT_EQ(StartUp(state), StartupResult::kNoNewPatternFolder);
  EXPECT_EQ(state.newPatternDir, NativePath("no-such-folder-here/"));
  EXPECT_EQ(NewPatternFolder(state), AbsolutePath(NativePath("no-such-folder-here")));
}

// Reports every folder at or below `top` as lying on a file system mounted read-only; all else
// goes to the real one. Holds no state but `top`, so it takes calls from any thread.
class ReadOnlyVolume final : public ForwardingFileSystem {
 public:
  ReadOnlyVolume(FileSystem& inner, std::string top)
      : ForwardingFileSystem(inner), top_(std::move(top)) {}
  bool IsOnReadOnlyVolume(const std::string& path) override {
    return path.compare(0, top_.size(), top_) == 0 || inner().IsOnReadOnlyVolume(path);
  }

 private:
  std::string top_;
};

// A read-only drive converts nothing, so the run must not change the shared files for it
// either: it is refused before the pattern directory is held and before the scan, with one line
// naming the drive, whichever the jobs. A pattern directory gone since start-up is refused as
// well.
TEST(ConversionRun, RefusesAReadOnlyDriveOrAMissingPatternDirectoryBeforeWritingAnything) {
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    test::BuildGeneratedDrive(dir.path(), 3);
    ReadOnlyVolume fs(SystemFileSystem(), dir / "drive");
    ConversionState state(fs);
    state.settingsDir = dir / "settings";
    ASSERT_EQ(StartUp(state), StartupResult::kReady);
    const auto before = Tree(dir.path());
    RunObserver observer;
    EXPECT_EQ(test::FailureMessage([&] { ConversionRun(state, dir / "drive", observer, jobs); }),
              "the folder \"" + dir / "drive" +
                  "\" lies on a drive mounted read-only: nothing "
                  "was converted");
    EXPECT_EQ(Tree(dir.path()), before);

    ConversionState moved(SystemFileSystem());
    moved.settingsDir = dir / "settings";
    ASSERT_EQ(StartUp(moved), StartupResult::kReady);
    const std::string folder = NewPatternFolder(moved);
    std::filesystem::rename(test::FsPath(folder), test::FsPath(folder + ".gone"));
    const auto without = Tree(dir.path());
    EXPECT_EQ(test::FailureMessage([&] { ConversionRun(moved, dir / "drive", observer, jobs); }),
              "the version-4 pattern-data directory \"" + folder + "\" does not exist");
    EXPECT_EQ(Tree(dir.path()), without);
  }
}

class CountingObserver : public RunObserver {
 public:
  void FolderScanned(const std::string&) override { ++folders; }
  void DataSetStarting(std::size_t, std::size_t, const std::string& dir) override {
    started.push_back(dir);
  }
  bool StopRequested() override {
    return stop_after >= 0 && started.size() >= std::size_t(stop_after);
  }
  int folders = 0;
  // A negative value never stops the run, 0 stops it the first time it asks, and n stops it once n
  // data sets have begun; the n-th is still converted.
  int stop_after = -1;
  std::vector<std::string> started;
};

TEST(ConversionRun, ConvertsEveryDataSetFoundAndReportsTheOutcome) {
  TempDir dir;
  test::StateFixture fixture(dir);
  test::WriteEmptyReferenceLists(fixture.newPatternDir);
  test::WriteCp932(dir / "drive/N1A.TXT", "  1,   1.00,0,0,0,0,0,0\n");
  test::WriteCp932(dir / "drive/s1/N1A.TXT", "  1,   1.00,0,0,0,0,0,0\n");
  test::WriteCp932(dir / "drive/s2/N1A.TXT", "  1,   1.00,0,0,0,0,0,0\n");

  // A stop asked for during the scan ends the run before any data set begins.
  CountingObserver at_once;
  at_once.stop_after = 0;
  RunOutcome nothing_begun = ConversionRun(fixture.state, dir / "drive", at_once);
  EXPECT_TRUE(nothing_begun.stopped);
  EXPECT_EQ(nothing_begun.converted, 0u);
  EXPECT_EQ(at_once.folders, 1);
  EXPECT_FALSE(test::Exists(dir / "drive/X1.txt"));

  CountingObserver stopping;
  stopping.stop_after = 1;
  RunOutcome stopped = ConversionRun(fixture.state, dir / "drive", stopping);
  EXPECT_TRUE(stopped.stopped);
  // The scan had found all three data sets before the stop, which took effect between the first
  // and the second.
  EXPECT_EQ(stopped.found, 3u);
  EXPECT_EQ(stopped.converted, 1u);
  // A data set in the root folder is converted with the root, without "/", as its folder.
  EXPECT_EQ(fixture.state.dataSetDir, dir / "drive");
  EXPECT_TRUE(test::Exists(dir / "drive/X1.txt"));

  CountingObserver observer;
  RunOutcome outcome = ConversionRun(fixture.state, dir / "drive", observer);
  // The run before converted the root's data set, so two of the three remain, while the scan still
  // passes three folders: the root, s1 and s2.
  EXPECT_EQ(outcome.found, 2u);
  EXPECT_EQ(outcome.resultText, "変換が正常に終了しました。");
  EXPECT_EQ(observer.folders, 3);
  EXPECT_EQ(observer.started, (std::vector<std::string>{dir / "drive/s1/", dir / "drive/s2/"}));

  RunOutcome nothing = ConversionRun(fixture.state, dir / "drive", observer);
  EXPECT_EQ(nothing.found, 0u);
  EXPECT_EQ(nothing.resultText, "変換データがありませんでした。");
}

}  // namespace
}  // namespace v4
