// The command line as a user starts it, on every system (the Windows build runs these under
// Wine): arguments reach the run whole, and the settings folder defaults to the user's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "io/path_form.hpp"
#include "support/deep_folder.hpp"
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

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class CliSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteCp932(dir_ / "old/KONNYU.TXT", "1,貝殻,,,,\n");
    std::filesystem::create_directories(test::FsPath(dir_ / "drive"));
  }
  TempDir dir_;
};

TEST_F(CliSystemTest, JapaneseNamesReachTheRunWhole) {
  // Japanese folder names in the settings folder's path, the pattern folders' paths and the
  // drive, among them names whose second code page 932 byte is a backslash (表 = 95 5C,
  // ソ = 83 5C), which a Windows build must not take for a separator.
  const std::string settings = dir_ / "設定/ソフト";
  const std::string news = dir_ / "型/表/";
  test::WriteCp932(settings + kPathSeparator + "Patdat32.ini", "[PATDAT]\n" + news + "\n");
  test::WriteCp932(settings + kPathSeparator + "Patdat.ini", "[PATDAT]\n" + (dir_ / "old/") + "\n");
  test::WriteEmptyReferenceLists(news);
  test::WriteCp932(dir_ / "現場/表層/N1A.TXT", "  1,   1.50,0,0,0,0,0,0\n");
  CliResult result = RunCli(dir_, {"--quiet", "--settings-dir", settings, dir_ / "現場"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "変換が正常に終了しました。\n");
  EXPECT_TRUE(test::Exists(dir_ / "現場/表層/X1.txt"));
}

TEST_F(CliSystemTest, WithoutASettingsFolderTheUsersOwnIsUsed) {
#ifdef _WIN32
  test::ScopedEnvironment base("APPDATA", dir_ / "user");
#else
  test::ScopedEnvironment base("XDG_CONFIG_HOME", dir_ / "user");
#endif
  const std::string folder = dir_ / "user/v4convert";
  // The folder is made, and the empty settings file left there shows where the setting goes.
  CliResult refused = RunCli(dir_, {dir_ / "drive"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(FirstLine(refused.err), " PATDAT の設定がありません.");
  EXPECT_EQ(test::ReadBytes(folder + kPathSeparator + "Patdat32.ini"), "");

  const std::string news = dir_ / "new/";
  test::WriteCp932(folder + kPathSeparator + "Patdat32.ini", "[PATDAT]\n" + news + "\n");
  test::WriteEmptyReferenceLists(news);
  test::WriteCp932(dir_ / "drive/site/N1A.TXT", "  1,   1.50,0,0,0,0,0,0\n");
  CliResult converted = RunCli(dir_, {"--quiet", dir_ / "drive"});
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_TRUE(test::Exists(dir_ / "drive/site/X1.txt"));
}

// A data set below 30 levels of 150-character names, beside the same data set at a short path:
// far beyond the longest path Linux takes in one call (4096 bytes) and the 260 characters of a
// Windows path in its usual form. It is found and converted into the very files of the other.
TEST_F(CliSystemTest, ADataSetHoweverDeepIsConvertedAsAtAShortPath) {
  const std::string news = dir_ / "new/";
  test::WriteCp932(dir_ / "settings/Patdat32.ini", "[PATDAT]\n" + news + "\n");
  test::WriteCp932(dir_ / "settings/Patdat.ini", "[PATDAT]\n" + (dir_ / "old/") + "\n");
  test::WriteEmptyReferenceLists(news);
  test::DeepFolder deep(dir_ / "drive", 30, 150);
  ASSERT_GT(deep.path().size(), 2500u);
  const std::string layers = "  1,   1.50,0,0,0,0,0,0\n  2,   3.00,0,0,0,0,0,0\n";
  test::WriteCp932(dir_ / "drive/short/N1A.TXT", layers);
  test::WriteCp932(deep.alias() + kPathSeparator + "N1A.TXT", layers);
  CliResult result = RunCli(dir_, {"--settings-dir", dir_ / "settings", dir_ / "drive"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "変換が正常に終了しました。\n");
  EXPECT_NE(result.err.find("  data sets found     2\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("  converted           2\n"), std::string::npos) << result.err;
  const std::map<std::string, std::string> converted = test::FilesIn(deep.alias());
  EXPECT_EQ(converted.count("X1.txt"), 1u);
  EXPECT_TRUE(converted == test::FilesIn(dir_ / "drive/short"));
  EXPECT_TRUE(test::RemoveTree(deep.top()));
}

}  // namespace
}  // namespace v4
