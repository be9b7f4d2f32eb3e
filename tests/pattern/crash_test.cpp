#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "io/forwarding_file_system.hpp"
#include "pattern/conversion_tree.hpp"

namespace v4 {
namespace {

using test::BuildTree;
using test::RunConversion;
using test::Snapshot;
using test::TempDir;

constexpr int kCrashed = 77;

// Ends the process abruptly, as a power cut or a kill would, at the n-th call that changes a
// file: every open for writing, write, sync, close, rename, delete and folder change.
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
  long calls_ = 0;
};

TEST(CrashSafety, ARunEndedAtAnyFileChangeFinishesAsOneUninterruptedRun) {
  TempDir reference;
  BuildTree(reference.path());
  RunConversion(SystemFileSystem(), reference.path());
  const std::map<std::string, std::string> expected = Snapshot(reference.path());
  // The run did register new names and move patterns.
  ASSERT_EQ(test::ReadLines(reference / "new/XKISHITU.TXT").size(), 5u);
  ASSERT_EQ(test::ReadBytes(reference / "new/KSPCNTL.DAT").size(), 6 * kPatternControlSize);
  ASSERT_TRUE(test::Exists(reference / "drive/b/X1.txt"));
  ASSERT_EQ(test::ReadLines(reference / "new/L1.txt"),
            (std::vector<std::string>{"1,東京湾平均海面", "2,東京湾平"}));

  long crashes = 0;
  for (long n = 1;; ++n) {
    TempDir dir;
    BuildTree(dir.path());
    ::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CrashingFileSystem fs(SystemFileSystem(), n);
      try {
        RunConversion(fs, dir.path());
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) break;  // n is past the last change: the run completed
    ASSERT_EQ(WEXITSTATUS(status), kCrashed) << "the run failed at change " << n;
    ++crashes;
    RunConversion(SystemFileSystem(), dir.path());
    const std::map<std::string, std::string> actual = Snapshot(dir.path());
    for (const auto& [name, bytes] : expected) {
      auto found = actual.find(name);
      EXPECT_TRUE(found != actual.end() && found->second == bytes)
          << name << " differs after a crash at change " << n;
    }
    for (const auto& [name, bytes] : actual) {
      EXPECT_TRUE(expected.count(name)) << name << " is left after a crash at change " << n;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(crashes, 40);
}

}  // namespace
}  // namespace v4
