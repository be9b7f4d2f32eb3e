#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pattern/run_tree.hpp"
#include "support/ended_at_change.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::BuildRunTree;
using test::RunConversion;
using test::Snapshot;
using test::TempDir;

// Crashes a run of the tree `build` makes at every file change in turn, with `jobs`; after each,
// a run to the end must give the tree of one uninterrupted run with one job. Gives how many
// crashes there were.
template <typename Build>
long ExpectEveryCrashFinishesAsOneRun(Build build, unsigned jobs,
                                      const std::function<void(const std::string&)>& check) {
  TempDir reference;
  build(reference.path());
  RunConversion(SystemFileSystem(), reference.path());
  check(reference.path());
  const test::TreeSnapshot expected = Snapshot(reference.path());
  long crashes = 0;
  for (long n = 1;; ++n) {
    TempDir dir;
    build(dir.path());
    const test::Ended ended = test::EndedAtChange(
        n, [&](FileSystem& fs) { RunConversion(fs, dir.path(), "drive", jobs); });
    if (ended == test::Ended::kPastTheLastChange) break;
    EXPECT_EQ(ended, test::Ended::kAtTheChange) << "the run failed at change " << n;
    if (ended != test::Ended::kAtTheChange) break;
    ++crashes;
    RunConversion(SystemFileSystem(), dir.path(), "drive", jobs);
    test::ExpectTree(expected, Snapshot(dir.path()),
                     "after a crash at change " + std::to_string(n));
    if (::testing::Test::HasFailure()) break;
  }
  return crashes;
}

// The jobs of the run that is ended; the tree it must end as is that of a run with one.
class CrashSafety : public ::testing::TestWithParam<unsigned> {};

TEST_P(CrashSafety, ARunEndedAtAnyFileChangeFinishesAsOneUninterruptedRun) {
  const long crashes = ExpectEveryCrashFinishesAsOneRun(
      [](const std::string& root) { BuildRunTree(root); }, GetParam(),
      [](const std::string& root) {
        // The run did register new names and move patterns.
        ASSERT_EQ(test::ReadLines(root + "/new/XKISHITU.TXT").size(), 5u);
        ASSERT_EQ(test::ReadBytes(root + "/new/KSPCNTL.DAT").size(), 6 * kPatternControlSize);
        ASSERT_TRUE(test::Exists(root + "/drive/b/X1.txt"));
        ASSERT_EQ(test::ReadLines(root + "/new/L1.txt"),
                  (std::vector<std::string>{"1,東京湾平均海面", "2,東京湾平"}));
      });
  EXPECT_GT(crashes, 40);
}

// The title sheet of "a" looks up code 2 of "L1.txt", which the list does not have yet, and
// so leaves its name empty; the title sheet of "b" then gives "L1.txt" its code 2. A run ended
// after that must not convert "a" again with code 2 in the list: its title sheets would differ
// from those of one run.
TEST_P(CrashSafety, ALaterDataSetThatExtendsACodeListLeavesTheEarlierOnesAsTheyWere) {
  auto build = [](const std::string& root) {
    BuildRunTree(root);
    test::WriteCp932(root + "/drive/a/titl1.txt", "調査,,,,,,,,,,,,,,,2\n");
    test::WriteCp932(root + "/drive/b/titl1.txt", "調査,,,,,,,,,,,,,,,1\n");
  };
  const long crashes =
      ExpectEveryCrashFinishesAsOneRun(build, GetParam(), [](const std::string& root) {
        ASSERT_EQ(test::ReadLines(root + "/new/L1.txt"),
                  (std::vector<std::string>{"1,東京湾平均海面", "2,東京湾平"}));
      });
  EXPECT_GT(crashes, 40);
}

INSTANTIATE_TEST_SUITE_P(Jobs, CrashSafety, ::testing::Values(1u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& param) {
                           return param.param == 1 ? std::string("OneJob") : "FourJobs";
                         });

}  // namespace
}  // namespace v4
