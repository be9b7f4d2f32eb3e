#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/conversion_run.hpp"
#include "app/startup.hpp"
#include "io/encoding.hpp"
#include "pattern/pattern_fixture.hpp"
#include "support/run_program.hpp"

namespace v4 {
namespace {

using test::TempDir;

constexpr int kCrashed = 77;

// Ends the process abruptly, as a power cut or a kill would, at the n-th call that changes a
// file: every open for writing, write, sync, close, rename, delete and folder change.
class CrashingFileSystem final : public FileSystem {
 public:
  CrashingFileSystem(FileSystem& inner, long crash_at) : inner_(inner), crashAt_(crash_at) {}

  void Change() {
    if (++calls_ == crashAt_) std::_Exit(kCrashed);
  }

  std::vector<DirectoryEntry> List(const std::string& d) override { return inner_.List(d); }
  std::optional<std::int64_t> FileSize(const std::string& p) override { return inner_.FileSize(p); }
  bool IsDirectory(const std::string& p) override { return inner_.IsDirectory(p); }
  bool IsReadableDirectory(const std::string& p) override { return inner_.IsReadableDirectory(p); }
  std::optional<std::uint64_t> DeviceOf(const std::string& p) override {
    return inner_.DeviceOf(p);
  }
  std::unique_ptr<InputFile> OpenRead(const std::string& p) override { return inner_.OpenRead(p); }
  std::string ReadTail(const std::string& p, std::size_t n) override {
    return inner_.ReadTail(p, n);
  }
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode mode) override {
    Change();
    return std::make_unique<Output>(*this, inner_.OpenWrite(p, mode));
  }
  void Rename(const std::string& from, const std::string& to) override {
    Change();
    inner_.Rename(from, to);
  }
  void Remove(const std::string& p) override {
    Change();
    inner_.Remove(p);
  }
  void SyncDirectory(const std::string& d) override {
    Change();
    inner_.SyncDirectory(d);
  }
  void CreateDirectories(const std::string& p) override {
    Change();
    inner_.CreateDirectories(p);
  }

 private:
  class Output final : public OutputFile {
   public:
    Output(CrashingFileSystem& fs, std::unique_ptr<OutputFile> inner)
        : fs_(fs), inner_(std::move(inner)) {}
    void Write(std::string_view bytes) override {
      fs_.Change();
      inner_->Write(bytes);
    }
    void Sync() override {
      fs_.Change();
      inner_->Sync();
    }
    void Close() override {
      fs_.Change();
      inner_->Close();
    }

   private:
    CrashingFileSystem& fs_;
    std::unique_ptr<OutputFile> inner_;
  };

  FileSystem& inner_;
  long crashAt_;
  long calls_ = 0;
};

std::string Cp(const std::string& utf8) { return EncodeCp932(Utf8ToText(utf8)); }

// Reference data with a known name, a name only the extension dictionary holds, and patterns
// on both sides of the new numbers; two data sets with new names, one of them in both, and a
// title sheet that extends a code list.
void BuildTree(const std::string& root) {
  const std::string news = root + "/new/";
  const std::string old = root + "/old/";
  test::WriteCp932(root + "/settings/Patdat32.ini", "[PATDAT]\n" + news + "\n");
  test::WriteCp932(root + "/settings/Patdat.ini", "[PATDAT]\n" + old + "\n");
  test::WriteCp932(news + "KONNYU.TXT", "7,貝殻,,,0,0\n");
  test::WriteBytes(news + "KISHITU.TXT", Cp("0001,砂,,,,1000\r\n\x1A"));
  test::WriteBytes(news + "XKISHITU.TXT",
                   Cp("1001,粘土,    ,    ,    ,1001\r\n4000,礫,    ,    ,    ,4000\r\n"));
  test::WriteBytes(news + "KSPAT.DAT", test::Element({1, 1, 1, 0, 1}) +
                                           test::Element({2, 2, 2, 0, 1}) +
                                           test::Element({3, 3, 3, 0, 1}));
  test::WriteBytes(news + "KSPCNTL.DAT", test::Control(1, 1, 1000) + test::Control(2, 2, 1001) +
                                             test::Control(3, 3, 4000));
  test::WriteCp932(old + "MAJIRI.TXT", "1,シルト混じり,,,,30\n");
  test::WriteCp932(old + "SHITU.TXT", "1,細,,,,10\n");
  test::WriteCp932(old + "KISHITU.TXT", "1,砂,,,,20\n2,粘土,,,,20\n3,礫,,,,20\n");
  test::WriteCp932(old + "KONNYU.TXT", "1,貝殻,,,,\n");
  test::WriteBytes(old + "SIPCNTL.DAT", test::OldControl(10, 1));
  test::WriteBytes(old + "SIPAT.DAT",
                   test::OldElement({1, 4, 3, 1, 1}) + test::OldElement({5, 2, 7, 3, 0}));
  test::WriteBytes(old + "KSPCNTL.DAT", test::OldControl(20, 1));
  test::WriteBytes(old + "KSPAT.DAT",
                   test::OldElement({2, 6, 1, 1, 1}) + test::OldElement({10, 3, 12, 4, 0}));
  test::WriteCp932(root + "/drive/a/N1A.TXT",
                   "  1,   1.00,0,1,1,0,0,0\n"    // 細砂: new
                   "  2,   2.00,0,0,1,0,0,0\n"    // 砂: known
                   "  3,   3.00,0,0,2,0,0,0\n"    // 粘土: taken over
                   "  4,   4.00,0,1,1,0,0,0\n"    // 細砂 again
                   "  5,   5.00,1,0,3,0,1,2\n");  // シルト混じり礫と細粘土の互層: new
  test::WriteCp932(root + "/drive/a/N4.TXT", "  1,   1.00,0,1\n");
  // The title sheet of "a" cuts a long datum name to 8 bytes, which the list then gains as a
  // name of its own: an append to a shared list in the middle of the run.
  test::WriteCp932(news + "L1.txt", "1,東京湾平均海面\n");
  test::WriteBytes(news + "L2.txt", "");
  test::WriteBytes(news + "L3.txt", "");
  test::WriteCp932(root + "/drive/a/titl1.txt", "調査,,,,,,,,,,,,,,,1\n");
  test::WriteCp932(root + "/drive/b/N1A.TXT",
                   "  1,   1.00,0,1,1,0,0,0\n"    // 細砂: known by now
                   "  2,   2.00,1,1,2,0,0,0\n");  // シルト混じり細粘土: new
}

void RunConversion(FileSystem& fs, const std::string& root) {
  ConversionState state(fs);
  state.settingsDir = root + "/settings";
  ASSERT_EQ(StartUp(state), StartupResult::kReady);
  RunObserver observer;
  ConversionRun(state, root + "/drive", observer);
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::FsPath(root))) {
    const std::u8string relative =
        std::filesystem::relative(entry.path(), test::FsPath(root)).generic_u8string();
    const std::string name(relative.begin(), relative.end());
    // The settings name the tree's own folders and are never changed.
    if (entry.is_regular_file() && name.rfind("settings/", 0) != 0) {
      files[name] = test::ReadBytes(root + "/" + name);
    }
  }
  return files;
}

// The run that is ended goes on in a child process: this test program started again for this
// test alone, told the tree and the change to end at through kChildVariable ("n|folder").
// Starting a program again rather than forking serves Windows, which cannot fork, as well.
constexpr const char* kChildVariable = "V4_CRASH_TEST_CHILD";

[[noreturn]] void RunAsChild(const std::string& task) {
  const std::size_t bar = task.find('|');
  CrashingFileSystem fs(SystemFileSystem(), std::stol(task.substr(0, bar)));
  try {
    RunConversion(fs, task.substr(bar + 1));
  } catch (...) {
    std::_Exit(3);
  }
  std::_Exit(::testing::Test::HasFailure() ? 4 : 0);
}

int RunCrashingChild(const TempDir& dir, long crash_at, const TempDir& logs) {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  test::ScopedEnvironment task(kChildVariable, std::to_string(crash_at) + "|" + dir.path());
  return test::RunProgram(
      test::ThisProgram(),
      {std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()}, logs / "out",
      logs / "err");
}

TEST(CrashSafety, ARunEndedAtAnyFileChangeFinishesAsOneUninterruptedRun) {
  if (const char* task = std::getenv(kChildVariable)) RunAsChild(task);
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
  TempDir logs;
  for (long n = 1;; ++n) {
    TempDir dir;
    BuildTree(dir.path());
    const int status = RunCrashingChild(dir, n, logs);
    if (status == 0) break;  // n is past the last change: the run completed
    ASSERT_EQ(status, kCrashed) << "the run failed at change " << n << ":\n"
                                << test::ReadBytes(logs / "out");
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
