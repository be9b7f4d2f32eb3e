#include "app/window/qt/translation.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include "io/messages.hpp"
#include "run/messages.hpp"
#include "window_fixture.hpp"

namespace v4::window::test {
namespace {

using Operation = GateFileSystem::Operation;

std::string Text(const QString& text) { return text.toStdString(); }

TEST(TranslationTest, JapaneseUnderAJapaneseLocaleElseEnglish) {
  struct Case {
    const char* locale;
    bool japanese;
  };
  for (const Case& c : {Case{"ja_JP", true}, Case{"ja", true}, Case{"en_US", false},
                        Case{"de_DE", false}, Case{"C", false}}) {
    SCOPED_TRACE(c.locale);
    const WindowTranslation translation{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(translation.Japanese(), c.japanese);
    EXPECT_EQ(
        Text(translation.Text("v4::window::DialogFolderChooser", "Select the folder to convert")),
        c.japanese ? "変換元フォルダの選択" : "Select the folder to convert");
  }
  // A text the catalogue does not hold stays as the sources write it.
  const WindowTranslation japanese{QLocale(QLocale::Japanese)};
  EXPECT_EQ(Text(japanese.Text("v4::window::DialogFolderChooser", "not in the catalogue")),
            "not in the catalogue");
}

struct LanguageCase {
  const char* name;
  const char* locale;
};
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class WindowLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

// The behaviour's texts come from the core's catalogs (Tr), whatever the Qt view's own catalogue
// is; the system's texts stay as they are.
TEST_P(WindowLanguageTest, WindowShowsTheBehavioursTextsTheSystemsTextsStayAsTheyAre) {
  const LanguageCase& c = GetParam();
  WindowTranslation translation{QLocale(QString::fromLatin1(c.locale))};
  translation.Install();
  WindowFixture fixture;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());

  auto* drive2 = fixture.Control<QComboBox>("Drive2");
  EXPECT_EQ(Text(drive2->itemText(drive2->count() - 1)), Tr("Select folder..."));
  EXPECT_EQ(Text(fixture.window->windowTitle()), kWindowCaption);
  EXPECT_EQ(Text(fixture.Control<QGroupBox>("Frame2")->title()), "変換元ドライブ選択");
  EXPECT_EQ(Text(fixture.Control<QGroupBox>("Frame3")->title()), "メッセージ");
  EXPECT_EQ(Text(fixture.Control<QPushButton>("Command1")->text()), "実  行");
  EXPECT_EQ(Text(fixture.Control<QPushButton>("Command2")->text()), "終  了");

  // A run stopped after its first data set, in the window's words.
  fixture.fs.PauseAt(Operation::kOpenWrite, "/A/X1.txt.partial");
  QTest::mouseClick(fixture.Control<QPushButton>("Command1"), Qt::LeftButton);
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());
  EXPECT_EQ(Text(fixture.MessageLine()), kProgressMessage);
  QTest::mouseClick(fixture.Control<QPushButton>("Command2"), Qt::LeftButton);
  EXPECT_EQ(Text(fixture.MessageLine()), Tr("Stopping after the data set being converted..."));
  fixture.fs.Release();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  EXPECT_EQ(Text(fixture.MessageLine()),
            Tr("Stopped. Data sets converted: {1} of {2}.", {"1", "2"}));

  // The result of a whole run is the system's text, the same in every locale.
  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(Text(fixture.MessageLine()), kConvertedMessage);
}

INSTANTIATE_TEST_SUITE_P(Locales, WindowLanguageTest,
                         ::testing::Values(LanguageCase{"Japanese", "ja_JP"},
                                           LanguageCase{"English", "en_GB"}),
                         CaseName);

}  // namespace
}  // namespace v4::window::test
