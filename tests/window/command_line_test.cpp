/*
 * Tests how the program answers its command line without opening a window. Ask runs
 * AnswerCommandLine inside the test process with string streams for output and errors, and hands
 * back both texts with the status; an empty status means the arguments are left to the window. The
 * last test starts the built program as a process of its own, so it also covers the way from the
 * environment's language to the printed text and the exit code.
 */
#include "app/window/qt/command_line.hpp"

#include <gtest/gtest.h>

#include <QProcess>
#include <sstream>
#include <string>
#include <vector>

#include "app/window/qt/settings_location.hpp"
#include "window_fixture.hpp"

namespace v4::window::test {
namespace {

struct Answer {
  std::optional<int> status;
  std::string out;
  std::string err;
};

Answer Ask(std::vector<const char*> args, const char* locale = "en_US") {
  // The program name takes the first place, as in argv, so a test lists just the arguments after
  // it. The vector is a copy, so the caller's case table stays as it was.
  args.insert(args.begin(), "v4convert");
  const WindowTranslation translation{QLocale(QString::fromLatin1(locale))};
  std::ostringstream out;
  std::ostringstream err;
  Answer answer;
  answer.status =
      AnswerCommandLine(static_cast<int>(args.size()), args.data(), translation, out, err);
  answer.out = out.str();
  answer.err = err.str();
  return answer;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CommandLineTest, HelpNamesTheOptionsTheSettingsFolderAndTheExitStatuses) {
  const Answer answer = Ask({"--help"});
  ASSERT_EQ(answer.status, 0);
  EXPECT_EQ(answer.err, "");
  // Each part is looked for by itself, so text between the parts may change freely. The exit
  // statuses form one part, so those lines must stay together, in this order and with this
  // spacing.
  for (const std::string& part :
       {std::string("Usage: v4convert [OPTIONS]"), std::string("-h,--help"),
        std::string("--version"), std::string("Options:"),
        "Patdat32.ini and Patdat.ini are read from " + SettingsDirectoryName() + ".",
        std::string("Exit status:\n"
                    "  0    after Exit\n"
                    "  1    a failure ended a run\n"
                    "  2    the program refused to start\n"
                    "  130  the last run was stopped before its end\n")}) {
    EXPECT_TRUE(Contains(answer.out, part)) << part << "\nin:\n" << answer.out;
  }
}

TEST(CommandLineTest, HelpUnderAJapaneseLocaleIsJapanese) {
  const Answer answer = Ask({"-h"}, "ja_JP");
  ASSERT_EQ(answer.status, 0);
  for (const char* part : {"使い方: v4convert [オプション]",
                           "オプション:", "このヘルプを表示して終了します", "終了ステータス:"}) {
    EXPECT_TRUE(Contains(answer.out, part)) << part << "\nin:\n" << answer.out;
  }
}

TEST(CommandLineTest, VersionAndWhatIsLeftToTheWindow) {
  struct Case {
    const char* name;
    std::vector<const char*> args;
    std::optional<int> status;
    const char* out;
  };
  const Case cases[] = {
      {"Version", {"--version"}, 0, "v4convert " V4CONVERT_VERSION "\n"},
      {"NoArguments", {}, std::nullopt, ""},
      // The toolkit's own arguments reach the toolkit.
      {"ToolkitArguments", {"-platform", "offscreen", "--style=fusion"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = Ask(c.args);
    // An empty status and 0 compare as different, so a case that expects std::nullopt fails if the
    // arguments are answered with success.
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.out, c.out);
    EXPECT_EQ(answer.err, "");
  }
}

// The program itself, started with no display at all: it answers, and does not fail for want
// of one.
TEST(CommandLineTest, ProgramAnswersWithoutADisplay) {
  struct Case {
    const char* name;
    const char* argument;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {"Help", "--help", "C.UTF-8", "Usage: v4convert [OPTIONS]"},
      {"HelpInJapanese", "--help", "ja_JP.UTF-8", "使い方: v4convert [オプション]"},
      {"Version", "--version", "C.UTF-8", "v4convert " V4CONVERT_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
      // LC_ALL, LC_MESSAGES and LANGUAGE take precedence over LANG, so one left over from the
      // caller's shell could override the language of the case. QT_QPA_PLATFORM goes too: a value
      // such as offscreen would hide that the program needs a display.
      environment.remove(QString::fromLatin1(name));
    }
    environment.insert("LANG", QString::fromLatin1(c.lang));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(V4CONVERT_PROGRAM), {QString::fromLatin1(c.argument)});
    // False also when the program could not be started. The checks below mean something just for a
    // process that has ended, hence ASSERT.
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(Contains(program.readAllStandardOutput().toStdString(), c.expected));
  }
}

}  // namespace
}  // namespace v4::window::test
