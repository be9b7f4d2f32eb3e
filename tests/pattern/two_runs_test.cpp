#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pattern/run_tree.hpp"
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

}  // namespace
}  // namespace v4
