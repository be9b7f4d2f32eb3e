#include "run/pattern_dir_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "io/errors.hpp"
#include "run/startup.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

// Answers as the case says when another conversion holds the pattern directory.
class WaitObserver : public RunObserver {
 public:
  bool WaitingForPatternDir(const std::string& pattern_dir) override {
    ++waits;
    told = pattern_dir;
    if (onWait) onWait();
    return wait;
  }
  bool StopRequested() override { return stop; }

  bool wait = true;
  bool stop = false;
  std::function<void()> onWait;
  int waits = 0;
  std::string told;
};

class PatternDirLockTest : public ::testing::Test {
 protected:
  PatternDirLockTest() : fixture_(dir_) {
    test::WriteEmptyReferenceLists(fixture_.newPatternDir);
    test::WriteCp932(dir_ / "drive/site/N1A.TXT", "  1,   1.00,0,0,0,0,0,0\n");
  }
  // The hold of another conversion, as a second lock on the same file.
  std::unique_ptr<FileLock> OtherHold() {
    return SystemFileSystem().TryLockFile(fixture_.newPatternDir + kPatternDirLockName);
  }
  ConversionState& state() { return fixture_.state; }

  TempDir dir_;
  test::StateFixture fixture_;
};

TEST_F(PatternDirLockTest, StartUpHoldsTheDirectoryBeforeItSettlesTheSharedFiles) {
  // What an unfinished change left: start-up removes it once it holds the directory.
  const std::string leftover = fixture_.newPatternDir + "KSPAT.DAT.v4new";
  test::WriteBytes(leftover, "half");
  std::unique_ptr<FileLock> other = OtherHold();
  ASSERT_TRUE(other);
  WaitObserver no_wait;
  no_wait.wait = false;
  try {
    StartUp(state(), no_wait);
    ADD_FAILURE() << "start-up went on while another conversion held the directory";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.what(), PatternDirBusyMessage(fixture_.newPatternDir));
  }
  EXPECT_EQ(no_wait.waits, 1);
  EXPECT_EQ(no_wait.told, fixture_.newPatternDir);
  EXPECT_TRUE(test::Exists(leftover));

  other.reset();
  WaitObserver observer;
  ASSERT_EQ(StartUp(state(), observer), StartupResult::kReady);
  EXPECT_FALSE(test::Exists(leftover));
  // The command line's start-up keeps the hold for its run, and the run gives it up.
  EXPECT_FALSE(OtherHold());
  EXPECT_EQ(ConversionRun(state(), dir_ / "drive", observer).converted, 1u);
  EXPECT_TRUE(OtherHold());
  EXPECT_EQ(observer.waits, 0);
  // The window's start-up gives the hold up at its end; its runs take it anew.
  ASSERT_EQ(StartUp(state()), StartupResult::kReady);
  EXPECT_TRUE(OtherHold());
}

TEST_F(PatternDirLockTest, ARunWaitsUntilTheOtherConversionEnds) {
  std::unique_ptr<FileLock> other = OtherHold();
  WaitObserver observer;
  observer.onWait = [&] {
    // Nothing is converted while the other conversion holds the directory.
    EXPECT_FALSE(test::Exists(dir_ / "drive/site/X1.txt"));
    other.reset();
  };
  RunOutcome outcome = ConversionRun(state(), dir_ / "drive", observer);
  EXPECT_EQ(observer.waits, 1);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(outcome.converted, 1u);
  EXPECT_TRUE(test::Exists(dir_ / "drive/site/X1.txt"));
}

TEST_F(PatternDirLockTest, AStopWhileTheRunWaitsEndsItBeforeTheScan) {
  std::unique_ptr<FileLock> other = OtherHold();
  WaitObserver observer;
  observer.stop = true;
  RunOutcome outcome = ConversionRun(state(), dir_ / "drive", observer);
  EXPECT_EQ(observer.waits, 1);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.found, 0u);
  EXPECT_FALSE(test::Exists(dir_ / "drive/site/X1.txt"));
}

TEST(LockFile, ANameHeldByAnythingButAFileFailsNamingIt) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"symbolic link",
       [](const std::string& path) { std::filesystem::create_symlink(path + ".elsewhere", path); }},
      {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / kPatternDirLockName;
    c.make(path);
    try {
      SystemFileSystem().TryLockFile(path);
      ADD_FAILURE() << c.name << ": locked";
    } catch (const ConversionError& error) {
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << c.name;
    }
    EXPECT_FALSE(test::Exists(path + ".elsewhere")) << c.name;
  }
}

}  // namespace
}  // namespace v4
