#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "io/path_form.hpp"
#include "support/run_program.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string CliPath() {
#ifdef V4_CLI_BESIDE_TESTS
  // A cross build runs under Wine, where the build folder has no path of its own: the command
  // line is found from where this test program lies.
  const std::string tests = test::ThisProgram();
  return tests.substr(0, tests.find_last_of(kPathSeparators)) + kPathSeparator +
         NativePath(V4_CLI_BESIDE_TESTS);
#else
  return V4_CLI_PATH;
#endif
}

CliResult RunCli(const TempDir& dir, const std::vector<std::string>& arguments) {
  CliResult result;
  result.status = test::RunProgram(CliPath(), arguments, dir / "out", dir / "err");
  result.out = test::ReadBytes(dir / "out");
  result.err = test::ReadBytes(dir / "err");
  return result;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteCp932(dir_ / "settings/Patdat32.ini", "[PATDAT]\n" + (dir_ / "new/") + "\n");
    test::WriteCp932(dir_ / "settings/Patdat.ini", "[PATDAT]\n" + (dir_ / "old/") + "\n");
    std::filesystem::create_directories(test::FsPath(dir_ / "new"));
    std::filesystem::create_directories(test::FsPath(dir_ / "old"));
    std::filesystem::create_directories(test::FsPath(dir_ / "drive"));
    test::WriteEmptyReferenceLists(dir_ / "new/");
  }
  std::vector<std::string> Args() const {
    return {"--settings-dir", dir_ / "settings", dir_ / "drive"};
  }

  TempDir dir_;
};

TEST_F(CliTest, ConvertsOnceAndThenFindsNothing) {
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", "  1,   1.50,0,0,0,0,0,0\n");
  CliResult first = RunCli(dir_, Args());
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "変換が正常に終了しました。\n");
  EXPECT_TRUE(test::Exists(dir_ / "drive/site/X1.txt"));
  EXPECT_FALSE(test::Exists(dir_ / "drive/site/X1.txt.partial"));

  CliResult second = RunCli(dir_, Args());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "変換データがありませんでした。\n");
}

TEST_F(CliTest, RefusalsExitWithStatusTwo) {
  CliResult not_a_folder = RunCli(dir_, {"--settings-dir", dir_ / "settings", dir_ / "missing"});
  EXPECT_EQ(not_a_folder.status, 2);
  EXPECT_EQ(not_a_folder.err, "指定されたドライブは正しくありません。\n");
  EXPECT_EQ(not_a_folder.out, "");

  test::WriteCp932(dir_ / "settings/Patdat32.ini", "[PATDAT]\n");
  CliResult no_setting = RunCli(dir_, Args());
  EXPECT_EQ(no_setting.status, 2);
  EXPECT_EQ(no_setting.err, " PATDAT の設定がありません.\n");

  CliResult no_arguments = RunCli(dir_, {});
  EXPECT_EQ(no_arguments.status, 2);
}

TEST_F(CliTest, AFailureEndsTheRunWithOneClearLine) {
  test::WriteCp932(dir_ / "drive/a/N1A.TXT", "  1,   1.50,0,0,0,0,0,0\n");
  test::WriteCp932(dir_ / "drive/b/N1A.TXT", "  1,   1.50,0,0,0,0,0,0\n");
  // The layer file of "b" cannot be written: a folder stands where it goes.
  std::filesystem::create_directories(test::FsPath(dir_ / "drive/b/X1.txt.partial"));
  // The drive is given with "/" (Windows takes either separator); the message names the file
  // in the system's own form all the same.
  std::string drive = dir_ / "drive";
  std::replace(drive.begin(), drive.end(), '\\', '/');
  CliResult result = RunCli(dir_, {"--settings-dir", dir_ / "settings", drive});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("\"" + (dir_ / "drive/b/X1.txt.partial") + "\""), std::string::npos)
      << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  // What was written before the failure stays.
  EXPECT_TRUE(test::Exists(dir_ / "drive/a/X1.txt"));
}

TEST_F(CliTest, JapaneseNamesReachTheRunWhole) {
  // Japanese folder names in the settings folder's path, the pattern folders' paths and the
  // drive, among them names whose second code page 932 byte is a backslash (表 = 95 5C,
  // ソ = 83 5C), which a Windows build must not take for a separator.
  const std::string settings = dir_ / "設定/ソフト";
  const std::string news = dir_ / "型/表/";
  test::WriteCp932(settings + kPathSeparator + "Patdat32.ini", "[PATDAT]\n" + news + "\n");
  test::WriteCp932(settings + kPathSeparator + "Patdat.ini", "[PATDAT]\n" + (dir_ / "old/") + "\n");
  test::WriteEmptyReferenceLists(news);
  test::WriteCp932(dir_ / "現場/表層/N1A.TXT", "  1,   1.50,0,0,0,0,0,0\n");
  CliResult result = RunCli(dir_, {"--settings-dir", settings, dir_ / "現場"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "変換が正常に終了しました。\n");
  EXPECT_TRUE(test::Exists(dir_ / "現場/表層/X1.txt"));
}

TEST_F(CliTest, WithoutASettingsFolderTheUsersOwnIsUsed) {
#ifdef _WIN32
  test::ScopedEnvironment base("APPDATA", dir_ / "user");
#else
  test::ScopedEnvironment base("XDG_CONFIG_HOME", dir_ / "user");
#endif
  const std::string folder = dir_ / "user/v4convert";
  // The folder is made, and the empty settings file left there shows where the setting goes.
  CliResult refused = RunCli(dir_, {dir_ / "drive"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, " PATDAT の設定がありません.\n");
  EXPECT_EQ(test::ReadBytes(folder + kPathSeparator + "Patdat32.ini"), "");

  test::WriteCp932(folder + kPathSeparator + "Patdat32.ini", "[PATDAT]\n" + (dir_ / "new/") + "\n");
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", "  1,   1.50,0,0,0,0,0,0\n");
  CliResult converted = RunCli(dir_, {dir_ / "drive"});
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_TRUE(test::Exists(dir_ / "drive/site/X1.txt"));
}

TEST_F(CliTest, HelpAndVersion) {
  CliResult help = RunCli(dir_, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--settings-dir"), std::string::npos);
  CliResult version = RunCli(dir_, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("v4convert-cli"), std::string::npos);
}

}  // namespace
}  // namespace v4
