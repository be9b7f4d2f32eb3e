#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include "io/forwarding_file_system.hpp"
#include "pattern/run_tree.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::BuildRunTree;
using test::RunConversion;
using test::Snapshot;
using test::TempDir;

constexpr int kCrashed = 77;

// Ends the process abruptly, as a power cut or a kill would, at the n-th call that changes a
// file: every open for writing (also one that keeps a file's first bytes), write, sync, close,
// rename, delete, folder change, flush of a drive and lock. The calls of all threads count, in the
// order they come.
class CrashingFileSystem final : public ForwardingFileSystem {
 public:
  CrashingFileSystem(FileSystem& inner, long crash_at)
      : ForwardingFileSystem(inner), crashAt_(crash_at) {}

  void Change() {
    if (++calls_ == crashAt_) ::_exit(kCrashed);
  }

  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode mode) override {
    Change();
    return std::make_unique<Output>(*this, inner().OpenWrite(p, mode));
  }
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& p, std::int64_t keep) override {
    Change();
    return std::make_unique<Output>(*this, inner().OpenWriteKeeping(p, keep));
  }
  void Rename(const std::string& from, const std::string& to) override {
    Change();
    inner().Rename(from, to);
  }
  void Remove(const std::string& p) override {
    Change();
    inner().Remove(p);
  }
  void SyncDirectory(const std::string& d) override {
    Change();
    inner().SyncDirectory(d);
  }
  void CreateDirectories(const std::string& p) override {
    Change();
    inner().CreateDirectories(p);
  }
  void SyncFileSystemOf(const std::string& p) override {
    Change();
    inner().SyncFileSystemOf(p);
  }
  std::unique_ptr<FileLock> TryLockFile(const std::string& p) override {
    Change();
    return inner().TryLockFile(p);
  }

 private:
  class Output final : public ForwardingOutputFile {
   public:
    Output(CrashingFileSystem& fs, std::unique_ptr<OutputFile> inner)
        : ForwardingOutputFile(std::move(inner)), fs_(fs) {}
    void Write(std::string_view bytes) override {
      fs_.Change();
      inner().Write(bytes);
    }
    void Sync() override {
      fs_.Change();
      inner().Sync();
    }
    void Close() override {
      fs_.Change();
      inner().Close();
    }

   private:
    CrashingFileSystem& fs_;
  };

  long crashAt_;
  std::atomic<long> calls_ = 0;
};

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
    ::fflush(nullptr);
    pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child < 0) break;
    if (child == 0) {
      CrashingFileSystem fs(SystemFileSystem(), n);
      try {
        RunConversion(fs, dir.path(), "drive", jobs);
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 0) break;  // past the last change
    EXPECT_EQ(WEXITSTATUS(status), kCrashed) << "the run failed at change " << n;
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
