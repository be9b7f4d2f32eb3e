// Windows only: the command line speaks the language of the catalog built into it, chosen by
// V4CONVERT_LANG, LANGUAGE or the user's UI language, as the Linux build does under LANG. What
// it writes to a file is the UTF-8 of po/ja.po byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/path_form.hpp"
#include "io/win32_support.hpp"
#include "support/run_program.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

std::string CliPath() {
  // Under Wine the build folder has no path of its own: the command line is found from where
  // this test program lies.
  const std::string tests = test::ThisProgram();
  return tests.substr(0, tests.find_last_of(kPathSeparators)) + kPathSeparator +
         NativePath(V4_CLI_BESIDE_TESTS);
}

struct Texts {
  std::string refusal;     // an argument the command line does not know
  std::string hint;        // the line after it
  std::string together;    // a refusal of the run's options
  std::string help_first;  // the help's first two lines
  std::string help_usage;
  std::string would;  // a plural: the dry run's count
};

const Texts kEnglish = {
    "not an option of this program, or one argument too many: --bogus",
    "Run with --help for more information.",
    "--dry-run and --report cannot be given together",
    "Converts every data set of the old version below ROOT to version 4, in place.",
    "Usage: v4convert-cli [OPTIONS] [ROOT]",
    "v4convert-cli: 1 data set would be converted",
};

const Texts kJapanese = {
    "このプログラムのオプションではないか、引数が多すぎます: --bogus",
    "詳しくは --help を付けて実行してください。",
    "--dry-run と --report は一緒に指定できません",
    "ROOT の下にある旧Ｖｅｒのデータセットをすべて、その場でＶｅｒ４に変換します。",
    "使い方: v4convert-cli [オプション] [ROOT]",
    "v4convert-cli: 変換されるデータセットは 1 件です",
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& each : Lines(text)) {
    if (each == line) return true;
  }
  return false;
}

// Runs the command line three ways (an unknown option, the help, a dry run and a refusal of its
// options) and expects `texts` in what it wrote.
void ExpectTexts(const Texts& texts) {
  TempDir dir;
  const std::string news = dir / "new/";
  test::WriteCp932(dir / "settings/Patdat32.ini", "[PATDAT]\n" + news + "\n");
  test::WriteCp932(dir / "settings/Patdat.ini", "[PATDAT]\n" + (dir / "old/") + "\n");
  test::WriteEmptyReferenceLists(news);
  test::WriteCp932(dir / "drive/site/N1A.TXT", "  1,   1.50,0,0,0,0,0,0\n");
  const auto run = [&](const std::vector<std::string>& arguments, std::string& out,
                       std::string& err) {
    const int status = test::RunProgram(CliPath(), arguments, dir / "out", dir / "err");
    out = test::ReadBytes(dir / "out");
    err = test::ReadBytes(dir / "err");
    return status;
  };
  std::string out;
  std::string err;
  EXPECT_EQ(run({"--bogus"}, out, err), 2);
  EXPECT_TRUE(HasLine(err, texts.refusal)) << err;
  EXPECT_TRUE(HasLine(err, texts.hint)) << err;

  EXPECT_EQ(run({"--help"}, out, err), 0);
  const std::vector<std::string> help = Lines(out);
  ASSERT_GE(help.size(), 2u) << out;
  EXPECT_EQ(help[0], texts.help_first);
  EXPECT_EQ(help[1], texts.help_usage);

  EXPECT_EQ(run({"--dry-run", "--report", dir / "report.json", "--settings-dir", dir / "settings",
                 dir / "drive"},
                out, err),
            2);
  EXPECT_TRUE(HasLine(err, texts.together)) << err;

  EXPECT_EQ(run({"--dry-run", "--settings-dir", dir / "settings", dir / "drive"}, out, err), 0)
      << err;
  EXPECT_TRUE(HasLine(err, texts.would)) << err;
}

TEST(CliMessagesTest, TheOverridesChooseTheLanguage) {
  struct Case {
    const char* own;       // V4CONVERT_LANG
    const char* language;  // LANGUAGE
    const Texts* texts;
  };
  for (const Case& c :
       {Case{"ja", "", &kJapanese}, Case{"ja_JP.UTF-8", "", &kJapanese}, Case{"", "ja", &kJapanese},
        Case{"", "fr:ja_JP", &kJapanese}, Case{"en", "ja", &kEnglish}, Case{"C", "", &kEnglish},
        Case{"fr", "", &kEnglish}}) {
    SCOPED_TRACE(std::string("V4CONVERT_LANG=") + c.own + " LANGUAGE=" + c.language);
    test::ScopedEnvironment own("V4CONVERT_LANG", c.own);
    test::ScopedEnvironment language("LANGUAGE", c.language);
    ExpectTexts(*c.texts);
  }
}

// Without an override the user's UI language chooses. Wine takes it from the locale it runs
// under: ctest runs this test under C.UTF-8 (English) and once more under ja_JP.UTF-8
// (V4_TEST_UI_LANGUAGE=ja), which a Japanese Windows stands for.
TEST(CliMessagesTest, TheUserInterfaceLanguageChooses) {
  test::ScopedEnvironment own("V4CONVERT_LANG", "");
  test::ScopedEnvironment language("LANGUAGE", "");
  const char* expected = std::getenv("V4_TEST_UI_LANGUAGE");
  const bool japanese = expected != nullptr && std::string(expected) == "ja";
  // The environment is the one this test stands for.
  ASSERT_EQ(PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE, japanese);
  ExpectTexts(japanese ? kJapanese : kEnglish);
}

}  // namespace
}  // namespace v4
