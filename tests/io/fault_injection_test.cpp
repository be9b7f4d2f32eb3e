// The fault-injecting decorator: its failures read as the real file system's, and it fails the
// calls it is told to, from the n-th on.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "support/change_hook_file_system.hpp"
#include "support/faulty_file_system.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::Fault;
using test::FaultOperation;
using test::FaultyFileSystem;
using test::TempDir;

// What a call gives: its failure's text, or "no failure" and what it listed.
std::string Outcome(const std::function<void()>& call) {
  try {
    call();
  } catch (const ConversionError& error) {
    return error.what();
  }
  return "no failure";
}

struct SameFailure {
  const char* name;
  FaultOperation operation;
  int errorNumber;
  // The call, made on a tree where the real file system fails it with that errno.
  std::function<void(FileSystem&, const TempDir&)> call;
};

void PrintTo(const SameFailure& c, std::ostream* out) { *out << c.name; }

class SameFailureTest : public ::testing::TestWithParam<SameFailure> {};

// The real failures a test can bring about (a file or folder that is not there, a file where a
// folder should be) against the same call failed by injection where it would succeed.
TEST_P(SameFailureTest, ReadsAsTheRealFailure) {
  const SameFailure& c = GetParam();
  TempDir real_tree;
  test::WriteBytes(real_tree / "file", "x");
  const std::string real = Outcome([&] { c.call(SystemFileSystem(), real_tree); });

  TempDir injected_tree;
  test::WriteBytes(injected_tree / "file", "x");
  test::WriteBytes(injected_tree / "missing", "x");
  std::filesystem::create_directories(injected_tree / "none");
  test::WriteBytes(injected_tree / "none/missing", "x");
  FaultyFileSystem faulty(SystemFileSystem(), Fault{c.operation, "*", 1, c.errorNumber});
  const std::string injected = Outcome([&] { c.call(faulty, injected_tree); });

  auto relative = [](std::string text, const std::string& root) {
    for (std::size_t at; (at = text.find(root)) != std::string::npos;)
      text.replace(at, root.size(), "");
    return text;
  };
  EXPECT_EQ(relative(injected, injected_tree.path()), relative(real, real_tree.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SameFailureTest,
    ::testing::Values(
        SameFailure{"OpenRead", FaultOperation::kOpenRead, ENOENT,
                    [](FileSystem& fs, const TempDir& tree) { fs.OpenRead(tree / "missing"); }},
        SameFailure{"ReadTail", FaultOperation::kOpenRead, ENOENT,
                    [](FileSystem& fs, const TempDir& tree) { fs.ReadTail(tree / "missing", 4); }},
        SameFailure{"OpenWrite", FaultOperation::kOpenWrite, ENOENT,
                    [](FileSystem& fs, const TempDir& tree) {
                      fs.OpenWrite(tree / "none/missing", WriteMode::kTruncate);
                    }},
        SameFailure{
            "Rename", FaultOperation::kRename, ENOENT,
            [](FileSystem& fs, const TempDir& tree) { fs.Rename(tree / "missing", tree / "to"); }},
        SameFailure{
            "CreateDirectories", FaultOperation::kCreateDirectories, ENOTDIR,
            [](FileSystem& fs, const TempDir& tree) { fs.CreateDirectories(tree / "file/sub"); }},
        // Where the real one passes an errno over, so does the injection.
        SameFailure{"RemoveOfNothing", FaultOperation::kRemove, ENOENT,
                    [](FileSystem& fs, const TempDir& tree) { fs.Remove(tree / "missing"); }},
        SameFailure{"ListOfNothing", FaultOperation::kList, ENOENT,
                    [](FileSystem& fs, const TempDir& tree) {
                      if (!fs.List(tree / "nothing").empty()) throw ConversionError("listed");
                    }},
        SameFailure{"ListOfAFile", FaultOperation::kList, ENOTDIR,
                    [](FileSystem& fs, const TempDir& tree) {
                      if (!fs.List(tree / "file").empty()) throw ConversionError("listed");
                    }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FaultyFileSystem, FailsTheMatchingCallsFromTheNthOn) {
  TempDir dir;
  FaultyFileSystem fs(SystemFileSystem(), Fault{FaultOperation::kWrite, "*/x*", 2, ENOSPC});
  auto write = [&](const std::string& name) {
    return Outcome([&] {
      std::unique_ptr<OutputFile> file = fs.OpenWrite(dir / name, WriteMode::kAppend);
      file->Write("ab");
      file->Close();
    });
  };
  EXPECT_EQ(write("x1"), "no failure");
  EXPECT_EQ(write("y"), "no failure");  // another name does not count
  EXPECT_EQ(write("x2"), "cannot write \"" + dir / "x2" + "\": No space left on device");
  EXPECT_EQ(write("x1"), "cannot write \"" + dir / "x1" + "\": No space left on device");
  EXPECT_EQ(fs.failures(), 2);
  // A failed write leaves none of its bytes, as the real one does.
  EXPECT_EQ(test::ReadBytes(dir / "x1"), "ab");
  EXPECT_EQ(test::ReadBytes(dir / "x2"), "");

  FaultyFileSystem renames(SystemFileSystem(), Fault{FaultOperation::kRename, "*/b", 1, EXDEV});
  EXPECT_EQ(
      Outcome([&] { renames.Rename(dir / "b", dir / "c"); }),
      "cannot rename \"" + dir / "b" + "\" to \"" + dir / "c" + "\": Invalid cross-device link");
  EXPECT_EQ(
      Outcome([&] { renames.Rename(dir / "x1", dir / "b"); }),
      "cannot rename \"" + dir / "x1" + "\" to \"" + dir / "b" + "\": Invalid cross-device link");
  EXPECT_EQ(test::ReadBytes(dir / "x1"), "ab");
}

// The source test opens a file to learn its size. Where the open fails, the size probed by name
// decides as before: an empty file is deleted without a failure, one with bytes fails as its
// read would.
TEST(FaultyFileSystem, AnEmptySourceThatCannotBeOpenedIsDeletedAllTheSame) {
  TempDir dir;
  test::WriteBytes(dir / "N4.TXT", "");
  test::WriteBytes(dir / "N11.TXT", "1,2\r\n");
  FaultyFileSystem fs(SystemFileSystem(), Fault{FaultOperation::kOpenRead, "*", 1, EACCES});
  EXPECT_EQ(Outcome([&] { EXPECT_FALSE(OpenSource(fs, dir / "N4.TXT")); }), "no failure");
  EXPECT_FALSE(test::Exists(dir / "N4.TXT"));
  EXPECT_EQ(Outcome([&] { OpenSource(fs, dir / "N11.TXT"); }),
            "cannot read \"" + dir / "N11.TXT" + "\": Permission denied");
  EXPECT_EQ(test::ReadBytes(dir / "N11.TXT"), "1,2\r\n");
}

TEST(FaultyFileSystem, FailsReadsAndFolderCalls) {
  TempDir dir;
  test::WriteBytes(dir / "N1A.TXT", "1,2\r\n");
  FaultyFileSystem reads(SystemFileSystem(), Fault{FaultOperation::kRead, "*.TXT", 1, EIO});
  std::unique_ptr<InputFile> file = reads.OpenRead(dir / "N1A.TXT");
  char buffer[8];
  EXPECT_EQ(Outcome([&] { file->Read(buffer, sizeof buffer); }),
            "cannot read \"" + dir / "N1A.TXT" + "\": Input/output error");

  FaultyFileSystem lists(SystemFileSystem(), Fault{FaultOperation::kList, "*", 1, EACCES});
  EXPECT_EQ(Outcome([&] { lists.List(dir.path()); }),
            "cannot list the folder \"" + dir.path() + "\": Permission denied");
  FaultyFileSystem syncs(SystemFileSystem(), Fault{FaultOperation::kSyncDirectory, "*", 1, EIO});
  EXPECT_EQ(Outcome([&] { syncs.SyncDirectory(dir.path()); }),
            "cannot write the folder \"" + dir.path() + "\": Input/output error");
}

// A run calls from several threads: the n-th matching call is the n-th of all of them, none
// counted twice or lost, and every call from it on fails.
TEST(FaultyFileSystem, CountsTheCallsOfEveryThread) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 20000;
  constexpr int kNth = 1000;
  FaultyFileSystem fs(SystemFileSystem(), Fault{FaultOperation::kRename, "*/X1.txt", kNth, EIO});
  std::vector<int> hits(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        if (fs.Hits(FaultOperation::kRename, "/d/a.partial", "/d/X1.txt")) ++hits[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int all = 0;
  for (int n : hits) all += n;
  EXPECT_EQ(all, kThreads * kCalls - (kNth - 1));
}

// The change hook hears the calls of every thread one at a time: a hook that counts them needs
// no lock of its own.
TEST(ChangeHookFileSystem, HearsTheCallsOfEveryThreadOneAtATime) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 5000;
  TempDir dir;
  long changes = 0;
  test::ChangeHookFileSystem fs(SystemFileSystem(), [&](const std::string&) { ++changes; });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string path = dir / ("gone" + std::to_string(t));
      for (int i = 0; i < kCalls; ++i) fs.Remove(path);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(changes, kThreads * kCalls);
}

}  // namespace
}  // namespace v4
