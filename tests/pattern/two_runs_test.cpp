#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pattern/run_tree.hpp"
#include "run/startup.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

constexpr int kRanAtOnce = 0;
constexpr int kWaited = 10;

// The run tree with its data sets on two drives, "drive" holding "a" and "drive2" holding "b",
// both registering new names in the one pattern-data directory.
void BuildTwoDrives(const std::string& root) {
  test::BuildRunTree(root);
  std::filesystem::create_directories(root + "/drive2");
  std::filesystem::rename(root + "/drive/b", root + "/drive2/b");
}

class WaitNoting : public RunObserver {
 public:
  bool WaitingForPatternDir(const std::string&) override {
    waited = true;
    return true;
  }
  bool waited = false;
};

TEST(TwoRuns, TwoConversionsSharingAPatternDirectoryTakeTurns) {
  // Either order of the two runs one after the other; they differ in the codes and patterns
  // the new names get.
  TempDir a_first;
  BuildTwoDrives(a_first.path());
  test::RunConversion(SystemFileSystem(), a_first.path(), "drive");
  test::RunConversion(SystemFileSystem(), a_first.path(), "drive2");
  TempDir b_first;
  BuildTwoDrives(b_first.path());
  test::RunConversion(SystemFileSystem(), b_first.path(), "drive2");
  test::RunConversion(SystemFileSystem(), b_first.path(), "drive");
  const test::TreeSnapshot a_then_b = test::Snapshot(a_first.path());
  const test::TreeSnapshot b_then_a = test::Snapshot(b_first.path());
  ASSERT_NE(a_then_b, b_then_a);

  int waits = 0;
  for (int repeat = 0; repeat < 30; ++repeat) {
    TempDir dir;
    BuildTwoDrives(dir.path());
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    ::fflush(nullptr);
    pid_t children[2];
    const char* drives[2] = {"drive", "drive2"};
    for (int k = 0; k < 2; ++k) {
      children[k] = ::fork();
      ASSERT_GE(children[k], 0);
      if (children[k] == 0) {
        // Both runs start when the gate closes.
        ::close(gate[1]);
        char byte;
        if (::read(gate[0], &byte, 1) != 0) ::_exit(2);
        WaitNoting observer;
        try {
          test::RunConversion(SystemFileSystem(), dir.path(), drives[k], observer);
        } catch (...) {
          ::_exit(3);
        }
        ::_exit(observer.waited ? kWaited : kRanAtOnce);
      }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_TRUE(WEXITSTATUS(status) == kRanAtOnce || WEXITSTATUS(status) == kWaited)
          << "a run failed in repeat " << repeat;
      if (WEXITSTATUS(status) == kWaited) ++waits;
    }
    const test::TreeSnapshot actual = test::Snapshot(dir.path());
    if (actual != b_then_a) {
      test::ExpectTree(a_then_b, actual, "in repeat " + std::to_string(repeat));
    }
    if (HasFailure()) break;
  }
  // The runs did meet: one found the directory in use and waited.
  EXPECT_GT(waits, 0);
}

// Tells which data sets the run passed over and why; at the first data set begun it may move
// another data set's folder away, as someone would while the run goes on.
class PassedOverNoting : public RunObserver {
 public:
  void DataSetStarting(std::size_t, std::size_t, const std::string&) override {
    if (onFirstStart) std::exchange(onFirstStart, nullptr)();
  }
  void DataSetPassedOver(std::size_t index, std::size_t, const std::string&,
                         FolderClaim::State why) override {
    passedOver.emplace_back(index, why);
  }
  std::function<void()> onFirstStart;
  std::vector<std::pair<std::size_t, FolderClaim::State>> passedOver;
};

RunOutcome RunNoting(const std::string& root, RunObserver& observer, unsigned jobs,
                     std::vector<std::string>& warnings) {
  ConversionState state(SystemFileSystem());
  state.settingsDir = root + "/settings";
  EXPECT_EQ(StartUp(state, observer), StartupResult::kReady);
  RunOutcome outcome = ConversionRun(state, root + "/drive", observer, jobs);
  warnings = state.warnings;
  return outcome;
}

bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

class PassingOver : public ::testing::TestWithParam<unsigned> {};

// A data set another conversion has claimed is left as it is, the others are converted as if it
// were not there, and the next run converts it.
TEST_P(PassingOver, ADataSetClaimedByAnotherConversionIsLeftForTheNextRun) {
  // The same drive with "a" away during the first run, then back for the second.
  TempDir without;
  test::BuildRunTree(without.path());
  std::filesystem::rename(without.path() + "/drive/a", without.path() + "/a");
  test::RunConversion(SystemFileSystem(), without.path(), "drive", GetParam());
  std::filesystem::rename(without.path() + "/a", without.path() + "/drive/a");
  const test::TreeSnapshot first = test::Snapshot(without.path());
  test::RunConversion(SystemFileSystem(), without.path(), "drive", GetParam());

  TempDir dir;
  test::BuildRunTree(dir.path());
  FolderClaim other = SystemFileSystem().ClaimFolder(dir.path() + "/drive/a");
  ASSERT_EQ(other.state, FolderClaim::State::kClaimed);
  PassedOverNoting observer;
  std::vector<std::string> warnings;
  const RunOutcome outcome = RunNoting(dir.path(), observer, GetParam(), warnings);
  EXPECT_EQ(outcome.found, 2u);
  EXPECT_EQ(outcome.converted, 1u);
  EXPECT_EQ(outcome.passedOver, 1u);
  EXPECT_EQ(
      observer.passedOver,
      (std::vector<std::pair<std::size_t, FolderClaim::State>>{{0, FolderClaim::State::kInUse}}));
  EXPECT_TRUE(AnyContains(warnings, "another conversion is converting it")) << warnings.size();
  test::ExpectTree(first, test::Snapshot(dir.path()), "while another conversion had \"a\"");

  other.lock.reset();
  test::RunConversion(SystemFileSystem(), dir.path(), "drive", GetParam());
  test::ExpectTree(test::Snapshot(without.path()), test::Snapshot(dir.path()),
                   "after the next run");
}

// A data-set folder moved away after the search found it is passed over; the run goes on.
TEST_P(PassingOver, ADataSetFolderMovedAwayDuringTheRunIsPassedOver) {
  TempDir without;
  test::BuildRunTree(without.path());
  std::filesystem::rename(without.path() + "/drive/b", without.path() + "/b");
  test::RunConversion(SystemFileSystem(), without.path(), "drive", GetParam());

  TempDir dir;
  test::BuildRunTree(dir.path());
  PassedOverNoting observer;
  observer.onFirstStart = [&] {
    std::filesystem::rename(dir.path() + "/drive/b", dir.path() + "/b");
  };
  std::vector<std::string> warnings;
  const RunOutcome outcome = RunNoting(dir.path(), observer, GetParam(), warnings);
  EXPECT_EQ(outcome.converted, 1u);
  EXPECT_EQ(
      observer.passedOver,
      (std::vector<std::pair<std::size_t, FolderClaim::State>>{{1, FolderClaim::State::kGone}}));
  EXPECT_TRUE(AnyContains(warnings, "was removed or renamed after the search found it"));
  test::ExpectTree(test::Snapshot(without.path()), test::Snapshot(dir.path()), "after the run");
}

INSTANTIATE_TEST_SUITE_P(Jobs, PassingOver, ::testing::Values(1u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& param) {
                           return param.param == 1 ? std::string("OneJob") : "FourJobs";
                         });

}  // namespace
}  // namespace v4
