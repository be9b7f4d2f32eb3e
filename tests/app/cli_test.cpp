#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

CliResult RunCli(const TempDir& dir, const std::string& arguments) {
  std::string command = std::string("'") + V4_CLI_PATH + "' " + arguments + " >'" + (dir / "out") +
                        "' 2>'" + (dir / "err") + "' </dev/null";
  int raw = std::system(command.c_str());
  CliResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = test::ReadBytes(dir / "out");
  result.err = test::ReadBytes(dir / "err");
  return result;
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

TEST_F(CliTest, HelpAndVersion) {
  CliResult help = RunCli(root, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--settings-dir"), std::string::npos);
  CliResult version = RunCli(root, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("v4convert-cli"), std::string::npos);
}

}  // namespace
}  // namespace v4
