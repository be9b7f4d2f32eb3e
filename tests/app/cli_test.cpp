#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/pattern_dir_lock.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string CliCommand(const TempDir& dir, const std::string& arguments) {
  return std::string("'") + V4_CLI_PATH + "' " + arguments + " >'" + (dir / "out") + "' 2>'" +
         (dir / "err") + "' </dev/null";
}

CliResult Finished(const TempDir& dir, int raw) {
  CliResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = test::ReadBytes(dir / "out");
  result.err = test::ReadBytes(dir / "err");
  return result;
}

CliResult RunCli(const TempDir& dir, const std::string& arguments) {
  return Finished(dir, std::system(CliCommand(dir, arguments).c_str()));
}

// The data set's folder "data/site" lies in the drive "data", which the command line searches.
class CliTest : public test::DataSetTest {
 protected:
  void SetUp() override { test::WriteEmptyReferenceLists(fixture.newPatternDir); }
  std::string Drive(const std::string& path = "") const { return root / ("data" + path); }
  std::string Args() const {
    return "--settings-dir '" + fixture.settingsDir + "' '" + Drive() + "'";
  }
};

TEST_F(CliTest, ConvertsOnceAndThenFindsNothing) {
  test::WriteCp932(Drive("/site/N1A.TXT"), "  1,   1.50,0,0,0,0,0,0\n");
  CliResult first = RunCli(root, Args());
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "変換が正常に終了しました。\n");
  EXPECT_TRUE(test::Exists(Drive("/site/X1.txt")));
  EXPECT_FALSE(test::Exists(Drive("/site/X1.txt.partial")));

  CliResult second = RunCli(root, Args());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "変換データがありませんでした。\n");
}

TEST_F(CliTest, RefusalsExitWithStatusTwo) {
  CliResult not_a_folder =
      RunCli(root, "--settings-dir '" + fixture.settingsDir + "' '" + (root / "missing") + "'");
  EXPECT_EQ(not_a_folder.status, 2);
  EXPECT_EQ(not_a_folder.err, "指定されたドライブは正しくありません。\n");
  EXPECT_EQ(not_a_folder.out, "");

  test::WriteCp932(fixture.settingsDir + "/Patdat32.ini", "[PATDAT]\n");
  CliResult no_setting = RunCli(root, Args());
  EXPECT_EQ(no_setting.status, 2);
  EXPECT_EQ(no_setting.err, " PATDAT の設定がありません.\n");

  CliResult no_arguments = RunCli(root, "");
  EXPECT_EQ(no_arguments.status, 2);
}

TEST_F(CliTest, AFailureEndsTheRunWithOneClearLine) {
  test::WriteCp932(Drive("/a/N1A.TXT"), "  1,   1.50,0,0,0,0,0,0\n");
  test::WriteCp932(Drive("/b/N1A.TXT"), "  1,   1.50,0,0,0,0,0,0\n");
  // The layer file of "b" cannot be written: a folder stands where it goes.
  std::filesystem::create_directories(Drive("/b/X1.txt.partial"));
  CliResult result = RunCli(root, Args());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("X1.txt.partial"), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  // What was written before the failure stays.
  EXPECT_TRUE(test::Exists(Drive("/a/X1.txt")));
}

TEST_F(CliTest, AnotherConversionUsingThePatternDirectoryIsWaitedFor) {
  test::WriteCp932(Drive("/site/N1A.TXT"), "  1,   1.50,0,0,0,0,0,0\n");
  std::unique_ptr<FileLock> other = SystemFileSystem().TryLockFile(fixture.newPatternDir + "V4CONVERT.LCK");
  ASSERT_TRUE(other);
  const std::string busy = "v4convert-cli: " + PatternDirBusyMessage(fixture.newPatternDir);

  CliResult refused = RunCli(root, "--no-wait " + Args());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, busy + "\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(test::Exists(Drive("/site/X1.txt")));

  std::filesystem::remove(root / "err");
  ::fflush(nullptr);
  pid_t cli = ::fork();
  ASSERT_GE(cli, 0);
  if (cli == 0) {
    ::execl("/bin/sh", "sh", "-c", CliCommand(root, Args()).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The run says once that it waits, and waits: it has converted nothing and not ended.
  const std::string waiting = busy + "; waiting until it is free\n";
  auto err = [&] { return test::Exists(root / "err") ? test::ReadBytes(root / "err") : ""; };
  for (int i = 0; i < 3000 && err() != waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(err(), waiting);
  int raw = 0;
  EXPECT_EQ(::waitpid(cli, &raw, WNOHANG), 0);
  EXPECT_FALSE(test::Exists(Drive("/site/X1.txt")));

  other.reset();
  ASSERT_EQ(::waitpid(cli, &raw, 0), cli);
  CliResult waited = Finished(root, raw);
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_EQ(waited.out, "変換が正常に終了しました。\n");
  EXPECT_EQ(waited.err, waiting);
  EXPECT_TRUE(test::Exists(Drive("/site/X1.txt")));
}

TEST_F(CliTest, HelpAndVersion) {
  CliResult help = RunCli(root, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--settings-dir"), std::string::npos);
  EXPECT_NE(help.out.find("--no-wait"), std::string::npos);
  CliResult version = RunCli(root, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("v4convert-cli"), std::string::npos);
}

}  // namespace
}  // namespace v4
