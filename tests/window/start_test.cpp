#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <algorithm>
#include <filesystem>

#include "app/window/qt/settings_location.hpp"
#include "run/conversion_run.hpp"
#include "run/messages.hpp"
#include "window_fixture.hpp"

namespace v4::window::test {
namespace {

using v4::test::Exists;
using v4::test::TempDir;
using v4::test::WriteBytes;
using v4::test::WriteCp932;

struct RefusalCase {
  const char* name;
  bool writeFile;
  const char* content;  // "Patdat32.ini", UTF-8 with "\n" line ends
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class StartUpRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StartUpRefusalTest, RefusalIsShownAndNoWindowIsMade) {
  WindowFixture fixture;
  std::filesystem::remove(fixture.settingsDir + "/Patdat32.ini");
  if (GetParam().writeFile) WriteCp932(fixture.settingsDir + "/Patdat32.ini", GetParam().content);

  StartedWindow started = StartWindow(fixture.state, fixture.Services(), fixture.Drives(), 0);

  EXPECT_EQ(started.window, nullptr);
  EXPECT_EQ(started.exitStatus, kExitRefused);
  ASSERT_EQ(fixture.messages.shown.size(), 1u);
  EXPECT_EQ(fixture.messages.shown[0].icon, MessageIcon::kNone);
  EXPECT_EQ(fixture.messages.shown[0].text,
            " PATDAT の設定がありません.\n\nsettings file read: \"" + fixture.settingsDir +
                "/Patdat32.ini\" (its second line names the version-4 pattern-data directory)");
  EXPECT_FALSE(fixture.messages.shown[0].hasParent);
  for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(widget->isVisible());
}

// BlankValue has a second line of three spaces and SingleLine ends after the header; both count as
// no setting, like a missing file.
INSTANTIATE_TEST_SUITE_P(Settings, StartUpRefusalTest,
                         ::testing::Values(RefusalCase{"NoFile", false, ""},
                                           RefusalCase{"EmptyFile", true, ""},
                                           RefusalCase{"BlankValue", true, "[PATDAT]\n   \n"},
                                           RefusalCase{"SingleLine", true, "[PATDAT]\n"}),
                         CaseName);

// The refusal's folder chooser, through the toolkit's boxes: the folder chosen is written and
// the window is made.
TEST(StartUpTest, AFolderChosenAtTheRefusalIsWrittenAndTheWindowIsMade) {
  WindowFixture fixture;
  std::filesystem::remove(fixture.settingsDir + "/Patdat32.ini");
  fixture.messages.choose = true;
  fixture.chooser.answers = {QString::fromStdString(fixture.newPatternDir)};

  StartedWindow started = StartWindow(fixture.state, fixture.Services(), fixture.Drives(), 0);

  ASSERT_NE(started.window, nullptr);
  EXPECT_FALSE(fixture.chooser.hadParent);
  EXPECT_EQ(v4::test::ReadBytes(fixture.settingsDir + "/Patdat32.ini"),
            "[PATDAT]\r\n" + fixture.newPatternDir + "\r\n");
}

// A setting naming a folder that is not there would let every run fail after writing a data
// set's first file: the window is not made, and the box names the folder.
TEST(StartUpTest, ASettingNamingNoFolderIsRefusedAndNoWindowIsMade) {
  WindowFixture fixture;
  const std::string missing = fixture.root / "no-such-folder";
  WriteCp932(fixture.settingsDir + "/Patdat32.ini", "[PATDAT]\n" + missing + "/\n");

  StartedWindow started = StartWindow(fixture.state, fixture.Services(), fixture.Drives(), 0);

  EXPECT_EQ(started.window, nullptr);
  EXPECT_EQ(started.exitStatus, kExitRefused);
  ASSERT_EQ(fixture.messages.shown.size(), 1u);
  EXPECT_EQ(fixture.messages.shown[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(fixture.messages.shown[0].text,
            "the version-4 pattern-data directory \"" + missing + "\" does not exist");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(StartUpTest, WithTheSettingTheWindowIsMadeAndNotYetShown) {
  WindowFixture fixture;
  StartedWindow started = StartWindow(fixture.state, fixture.Services(), fixture.Drives(), 0);
  ASSERT_NE(started.window, nullptr);
  EXPECT_FALSE(started.window->isVisible());
  EXPECT_TRUE(fixture.messages.shown.empty());
  // The match is exact: the fixture's path ends in a slash, which has to survive the trip through
  // the settings file.
  EXPECT_EQ(fixture.state.newPatternDir, fixture.newPatternDir);
  // No "Patdat.ini": an empty one is left for the user, and there is no old directory.
  EXPECT_TRUE(Exists(fixture.settingsDir + "/Patdat.ini"));
  EXPECT_EQ(fixture.state.oldPatternDir, "");
}

// ---- Where the settings are ----------------------------------------------------------------

struct LocationCase {
  const char* name;
  const char* xdgConfigHome;  // relative to the temp folder, "" for unset; "=x" means x as is
  const char* expected;       // relative to the temp folder
};
void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class SettingsDirectoryTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SettingsDirectoryTest, NamedAndCreated) {
  TempDir root;
  const LocationCase& c = GetParam();
  std::string xdg;
  // "=relative/config" loses its marker and gives "relative/config", "config" becomes a path below
  // the temp folder, and "" leaves xdg empty, which is passed on as nullptr.
  if (c.xdgConfigHome[0] == '=') {
    xdg = c.xdgConfigHome + 1;
  } else if (c.xdgConfigHome[0] != '\0') {
    xdg = root / c.xdgConfigHome;
  }
  // Set even where XDG_CONFIG_HOME decides, so that a wrong fallback lands in the temp folder, not
  // in the real home.
  ScopedEnvironment home("HOME", (root / "home").c_str());
  ScopedEnvironment config("XDG_CONFIG_HOME", xdg.empty() ? nullptr : xdg.c_str());

  const std::string directory = SettingsDirectory(SystemFileSystem());

  EXPECT_EQ(directory, root / c.expected);
  EXPECT_TRUE(std::filesystem::is_directory(directory));
}

// A relative XDG_CONFIG_HOME is treated like an unset one: both fall back to .config below HOME.
INSTANTIATE_TEST_SUITE_P(
    Environment, SettingsDirectoryTest,
    ::testing::Values(LocationCase{"XdgConfigHome", "config", "config/v4convert"},
                      LocationCase{"Unset", "", "home/.config/v4convert"},
                      LocationCase{"Relative", "=relative/config", "home/.config/v4convert"}),
    CaseName);

TEST(SettingsDirectoryTest, ExistingFolderIsKept) {
  TempDir root;
  WriteBytes(root / "config/v4convert/Patdat32.ini", "kept");
  ScopedEnvironment config("XDG_CONFIG_HOME", (root / "config").c_str());
  EXPECT_EQ(SettingsDirectory(SystemFileSystem()), root / "config/v4convert");
  EXPECT_EQ(v4::test::ReadBytes(root / "config/v4convert/Patdat32.ini"), "kept");
}

TEST(WindowJobsTest, AWholeNumberFromOneSetsTheJobsAnythingElseGivesTheDefault) {
  // The accepted range is 1 to 64, with 0 and 65 just outside it. " 4" and "4x" catch a parser
  // that skips leading space or stops at the first non-digit, and the long row of nines exceeds 64
  // bits, so an overflow must not wrap into the range.
  struct Case {
    std::optional<std::string> setting;
    unsigned expected;
  } cases[] = {
      {"1", 1},
      {"3", 3},
      {"64", 64},
      {std::nullopt, DefaultJobs()},
      {"", DefaultJobs()},
      {"0", DefaultJobs()},
      {"65", DefaultJobs()},
      {"-2", DefaultJobs()},
      {" 4", DefaultJobs()},
      {"4x", DefaultJobs()},
      {"99999999999999999999", DefaultJobs()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JobsFromSetting(c.setting), c.expected) << c.setting.value_or("(none)");
  }
  {
    ScopedEnvironment jobs(kJobsVariable, "2");
    EXPECT_EQ(WindowJobs(), 2u);
  }
  ScopedEnvironment unset(kJobsVariable, nullptr);
  EXPECT_EQ(WindowJobs(), DefaultJobs());
  // The exact default is left open here; only its bounds, 1 to 8, are fixed.
  EXPECT_GE(DefaultJobs(), 1u);
  EXPECT_LE(DefaultJobs(), 8u);
}

// The window's frame and the task bar take the icon from the program itself: every size of the
// installed icon theme is built in, each a drawn (not empty) square of its size.
TEST(ProgramIconTest, EverySizeOfTheIconThemeIsBuiltIn) {
  const QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  QList<QSize> sizes = icon.availableSizes();
  std::sort(sizes.begin(), sizes.end(),
            [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
  const QList<QSize> expected = {{16, 16}, {22, 22}, {24, 24},   {32, 32},
                                 {48, 48}, {64, 64}, {128, 128}, {256, 256}};
  EXPECT_EQ(sizes, expected);
  for (const QSize& size : expected) {
    const QImage image = icon.pixmap(size).toImage();
    ASSERT_EQ(image.size(), size);
    // The middle of the icon is covered: the picture was rendered, not left transparent.
    EXPECT_EQ(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255) << size.width();
  }
}

}  // namespace
}  // namespace v4::window::test
