/*
 * Checks that start-up reads the pattern directory settings into the ConversionState, and that a
 * run finds, converts and reports the data sets below a root folder. The run test drives
 * ConversionRun through an observer that counts the scanned folders, records the data sets begun
 * and decides when to stop. Its four runs share one state and one folder tree, so each depends on
 * what the runs before it left unconverted.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include "app/conversion_run.hpp"
#include "io/path_form.hpp"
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
  // The blanks around the path are dropped before it becomes a native path, and a bare line feed
  // is enough to end a line.
  test::WriteCp932(dir / "Patdat32.ini", "[PATDAT]\n  /p/new/  \n");
  ConversionState state(SystemFileSystem());
  state.settingsDir = dir.path();
  EXPECT_EQ(StartUp(state), StartupResult::kReady);
  EXPECT_EQ(state.newPatternDir, NativePath("/p/new/"));
  // No "Patdat.ini": no old directory, and an empty one is left behind.
  EXPECT_EQ(state.oldPatternDir, "");
  EXPECT_TRUE(test::Exists(dir / "Patdat.ini"));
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
