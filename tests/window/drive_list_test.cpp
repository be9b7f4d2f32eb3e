/*
 * Tests the list of folders offered in Drive2, from its sources to a run on the selected entry.
 * The first tests call ListDrives and StartDriveIndex directly, and the next ones check
 * FolderHistory over a settings file. The window tests then open a WindowFixture and work the
 * combo box, with a scripted chooser standing in for the folder dialog. A folder passes from the
 * chooser or the history into the list, becomes the selected entry, is run on and is kept for the
 * next start.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

#include "app/window/folder_history.hpp"
#include "app/window/qt/drive_volumes.hpp"
#include "app/window/qt/ini_folder_history.hpp"
#include "app/window/qt/settings_location.hpp"
#include "run/messages.hpp"
#include "window_fixture.hpp"

namespace v4::window::test {
namespace {

using v4::test::Exists;
using v4::test::TempDir;

std::string Text(const QString& text) { return text.toStdString(); }

// The folders used before as the program keeps them: in the window's settings file.
struct IniHistory {
  explicit IniHistory(std::string settings_file) : store(std::move(settings_file)) {}
  // Must stay declared before history: members are initialised in the order of their declaration,
  // and history is built from this store.
  IniFolderHistoryStore store;
  FolderHistory history{store};
};

// ---- The entries and the one selected at start -------------------------------------------

TEST(DriveListTest, MountPointsThenTheHomeFolderThenTheFoldersUsedBefore) {
  TempDir root;
  for (const char* folder : {"home", "a", "b"}) std::filesystem::create_directories(root / folder);
  // HOME points into the temporary folder, so the home entry is known whatever machine the test
  // runs on.
  ScopedEnvironment home("HOME", (root / "home").c_str());

  // Most recent first; a folder that is gone, a repeat and the home folder are not listed again.
  const std::vector<DriveEntry> drives =
      ListDrives({root / "b", root / "gone", root / "a", root / "b", root / "home"});

  // The number of mount points depends on the machine, so the list is checked from its end: the
  // last three entries are home, b and a, and what precedes them are mounts. With one mount the
  // size is 4 and mounts is 1. The assertion also keeps the unsigned subtraction below from
  // wrapping round.
  ASSERT_GE(drives.size(), 4u);
  const std::size_t mounts = drives.size() - 3;
  for (std::size_t i = 0; i < mounts; ++i) {
    SCOPED_TRACE(drives[i].root);
    EXPECT_TRUE(std::filesystem::is_directory(drives[i].root));
    // rfind with position 0 tests for a prefix: the text starts with the root and may go on after
    // it.
    EXPECT_EQ(drives[i].text.rfind(drives[i].root, 0), 0u);
    // Strictly less, so a mount point listed twice fails as well.
    if (i > 0) {
      EXPECT_LT(drives[i - 1].root, drives[i].root) << "in order of their roots";
    }
  }
  const std::vector<std::string> tail = {drives[mounts].root, drives[mounts + 1].root,
                                         drives[mounts + 2].root};
  EXPECT_EQ(tail, (std::vector<std::string>{root / "home", root / "b", root / "a"}));
  EXPECT_EQ(drives[mounts + 1].text, root / "b") << "a folder is shown as its path";
}

TEST(DriveListTest, StartChoiceIsTheFolderUsedLastElseTheHomeFolderNeverTheWholeFileSystem) {
  const std::vector<DriveEntry> drives = {
      {"/", "/"}, {"/mnt/a", "/mnt/a"}, {"/home/u", "/home/u"}, {"/data/x", "/data/x"}};
  struct Case {
    const char* name;
    std::vector<std::string> usedBefore;
    const char* home;
    int expected;
  };
  // Just the first folder used counts. In FolderUsedLastIsGone the second one, /data/x, is listed
  // at 3, yet the home folder at 2 is expected. The entry "/" at 0 is not selected even when it
  // was used last or is the home folder; then the result is the home entry or -1, no selection.
  const Case cases[] = {
      {"NothingUsedBefore", {}, "/home/u", 2},
      {"FolderUsedLast", {"/data/x", "/mnt/a"}, "/home/u", 3},
      {"MountPointUsedLast", {"/mnt/a"}, "/home/u", 1},
      {"FolderUsedLastIsGone", {"/gone", "/data/x"}, "/home/u", 2},
      {"WholeFileSystemUsedLast", {"/", "/data/x"}, "/home/u", 2},
      {"HomeIsTheWholeFileSystem", {}, "/", -1},
      {"HomeNotListed", {}, "/home/other", -1},
      {"NoHome", {}, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StartDriveIndex(drives, c.usedBefore, c.home), c.expected);
  }
  EXPECT_EQ(StartDriveIndex({}, {"/data/x"}, "/home/u"), -1);
}

// ---- The folders used before ---------------------------------------------------------------

TEST(FolderHistoryTest, MostRecentFirstEachOnceAndKeptAcrossStarts) {
  TempDir root;
  // The settings folder does not exist yet, so the first Use has to create it for anything to be
  // kept.
  const std::string file = root / "settings/window.ini";
  // Any bytes a folder name may hold come back as they were.
  const std::string odd = root / "\x83\x66\x81[\x83^ 1";
  {
    IniHistory kept(file);
    FolderHistory& history = kept.history;
    EXPECT_TRUE(history.Folders().empty()) << "no settings file yet";
    // After three uses the order is odd, b, a. Using a again moves it from the back to the front
    // instead of adding a fourth entry, which gives a, odd, b.
    for (const std::string& folder : {root / "a", root / "b", odd, root / "a"}) {
      history.Use(folder);
    }
    EXPECT_EQ(history.Folders(), (std::vector<std::string>{root / "a", odd, root / "b"}));
  }
  // A second store on the same file, opened after the first is gone, so the folders can come just
  // from what was written.
  EXPECT_EQ(IniHistory(file).history.Folders(),
            (std::vector<std::string>{root / "a", odd, root / "b"}));
}

TEST(FolderHistoryTest, OnlyTheMostRecentAreKept) {
  TempDir root;
  IniHistory kept(root / "window.ini");
  FolderHistory& history = kept.history;
  // Uses 0 to kKept + 2, three more than fit. The three oldest, 0, 1 and 2, drop out, so the last
  // one kept is 3 and the first is kKept + 2.
  for (std::size_t i = 0; i < FolderHistory::kKept + 3; ++i) {
    history.Use(root / std::to_string(i));
  }
  const std::vector<std::string> folders = history.Folders();
  ASSERT_EQ(folders.size(), FolderHistory::kKept);
  EXPECT_EQ(folders.front(), root / std::to_string(FolderHistory::kKept + 2));
  EXPECT_EQ(folders.back(), root / "3");
}

TEST(FolderHistoryTest, SettingsFileThatCannotBeWrittenIsNoFailure) {
  TempDir root;
  // A plain file stands where the settings folder would have to be, so the write fails whatever
  // rights the user running the test has.
  v4::test::WriteBytes(root / "file", "not a folder");
  IniHistory kept(root / "file/window.ini");
  FolderHistory& history = kept.history;
  EXPECT_NO_THROW(history.Use(root / "a"));
  // A folder that could not be stored is not listed by the same object either.
  EXPECT_TRUE(history.Folders().empty());
}

// ---- Drive2 in the window ------------------------------------------------------------------

class DriveListWindowTest : public ::testing::Test {
 protected:
  QComboBox* Drive2() const { return fixture.Control<QComboBox>("Drive2"); }
  // The entries in full: as their tooltips name them, where the text may be shortened.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < Drive2()->count(); ++i) {
      // An entry without a tooltip is shown whole, so its text is already the full one.
      const QString full = Drive2()->itemData(i, Qt::ToolTipRole).toString();
      texts.push_back(Text(full.isEmpty() ? Drive2()->itemText(i) : full));
    }
    return texts;
  }
  // Selects the chooser's entry as the user does, and waits until the chooser has answered.
  void PickChooserEntry() {
    const std::size_t calls = fixture.chooser.starts.size();
    // The chooser entry is the last one. It must not be the current entry already, since setting
    // the same index again signals no change. A failed assertion here ends just this helper, which
    // is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    Drive2()->setCurrentIndex(Drive2()->count() - 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.chooser.starts.size() > calls; }));
    // The count of starts grows when the chooser is asked; one more pass of the event loop lets
    // the window act on the answer before the test looks at the list.
    QTest::qWait(0);
  }
  WindowFixture fixture;
};

TEST_F(DriveListWindowTest, EntriesEndWithTheFolderChooserAndThePopupScrollsAfterFifteen) {
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"drive", "missing", "file", "Select folder..."}));
  EXPECT_EQ(Drive2()->currentIndex(), 0);
  EXPECT_EQ(Drive2()->maxVisibleItems(), 15);
  EXPECT_TRUE(fixture.chooser.starts.empty()) << "the chooser opens only when picked";
}

TEST_F(DriveListWindowTest, PopupOfALongListShowsAboutFifteenEntriesAndScrolls) {
  std::vector<DriveEntry> drives;
  // The entries share one existing folder, as just their number matters here.
  for (int i = 0; i < 40; ++i) drives.push_back({"folder " + std::to_string(i), fixture.drive});
  ASSERT_NO_FATAL_FAILURE(fixture.Open(std::move(drives), 0));
  Drive2()->showPopup();
  QAbstractItemView* view = Drive2()->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }));
  // Whole rows that fit in the visible part: a height of 310 with rows of 20 gives 15. The bounds
  // below leave room for the frame and spacing of different styles.
  const int rows = view->viewport()->height() / view->sizeHintForRow(0);
  EXPECT_GE(rows, 13);
  EXPECT_LE(rows, 16);
  EXPECT_GT(view->verticalScrollBar()->maximum(), 0) << "the rest is reached by scrolling";
  Drive2()->hidePopup();
}

// Folders on one machine look alike at their start: a long entry is shortened there, so that
// two of them that differ only at the end still look different, and names its folder in full
// as its tooltip.
TEST_F(DriveListWindowTest, LongEntryIsShortenedAtItsStartWithTheFullPathAsTooltip) {
  const std::string stem = "一番目の現場フォルダ/二番目のとても長い名前のフォルダ";
  const std::string long_folder = fixture.DrivePath(stem + "/BOR-01");
  const std::string twin = fixture.DrivePath(stem + "/BOR-02");
  std::filesystem::create_directories(long_folder);
  std::filesystem::create_directories(twin);
  const QString full = QString::fromStdString(long_folder);
  ASSERT_NO_FATAL_FAILURE(
      fixture.Open({{long_folder, long_folder}, {twin, twin}, {"short", fixture.drive}}, 0));

  const QString shown = Drive2()->itemText(0);
  EXPECT_NE(shown, full);
  // U+2026 is the ellipsis that stands for the part cut off. It is one character, so mid(1) below
  // is the part of the path that was kept.
  EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << Text(shown);
  EXPECT_TRUE(shown.endsWith("/BOR-01")) << Text(shown);
  EXPECT_TRUE(shown.mid(1).startsWith('/')) << "no folder name shows in part: " << Text(shown);
  // What follows the ellipsis is the unchanged end of the path.
  EXPECT_TRUE(full.endsWith(shown.mid(1)));
  EXPECT_NE(Drive2()->itemText(1), shown) << "the twin that differs at its end";
  EXPECT_LT(Drive2()->fontMetrics().horizontalAdvance(shown), Drive2()->width());
  EXPECT_EQ(Drive2()->itemData(0, Qt::ToolTipRole).toString(), full);
  EXPECT_EQ(Drive2()->itemData(1, Qt::ToolTipRole).toString(), QString::fromStdString(twin));
  EXPECT_EQ(Drive2()->toolTip(), full) << "the closed list names the selected folder in full";
  EXPECT_EQ(Drive2()->itemText(2), "short") << "a short entry is shown whole";

  // The run goes on in the full path, not in the shortened text.
  fixture.AddDataSet("一番目の現場フォルダ/二番目のとても長い名前のフォルダ/BOR-01");
  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(Text(fixture.MessageLine()), kConvertedMessage);
  EXPECT_TRUE(Exists(long_folder + "/X1.txt"));
}

TEST_F(DriveListWindowTest, ChosenFolderJoinsTheListIsSelectedAndIsRunOn) {
  fixture.AddDataSet("site/BOR-01");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  const std::string chosen = fixture.DrivePath("site");
  fixture.chooser.answers = {QString::fromStdString(chosen + "/")};  // cleaned of its "/"

  ASSERT_NO_FATAL_FAILURE(PickChooserEntry());
  EXPECT_EQ(fixture.chooser.starts, std::vector<std::string>{fixture.drive})
      << "the chooser begins at the folder selected before";
  EXPECT_TRUE(fixture.chooser.hadParent);
  // The new folder goes in ahead of the chooser entry, which has to stay last, so it gets index 3.
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{"drive", "missing", "file", chosen, "Select folder..."}));
  EXPECT_EQ(Drive2()->currentIndex(), 3);
  EXPECT_FALSE(fixture.window->DriveInvalid());

  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(Text(fixture.MessageLine()), kConvertedMessage);
  EXPECT_TRUE(Exists(fixture.DrivePath("site/BOR-01/X1.txt")));
  EXPECT_EQ(fixture.history.Folders(), std::vector<std::string>{chosen})
      << "a folder run on is kept for the next start";

  // Chosen again, it is selected, not listed twice.
  Drive2()->setCurrentIndex(0);
  fixture.chooser.answers = {QString::fromStdString(chosen)};
  ASSERT_NO_FATAL_FAILURE(PickChooserEntry());
  EXPECT_EQ(Drive2()->count(), 5);
  EXPECT_EQ(Drive2()->currentIndex(), 3);
}

TEST_F(DriveListWindowTest, CancelledChoiceGoesBackToTheEntrySelectedBefore) {
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // Starting from entry 1 tells a return to the entry before from a fall back to the first one,
  // whose folder is valid.
  Drive2()->setCurrentIndex(1);  // the folder that is not there
  ASSERT_TRUE(fixture.window->DriveInvalid());

  ASSERT_NO_FATAL_FAILURE(PickChooserEntry());  // no answer queued: cancelled
  EXPECT_EQ(Drive2()->currentIndex(), 1);
  EXPECT_EQ(Drive2()->count(), 4);
  EXPECT_TRUE(fixture.window->DriveInvalid()) << "the drive check ran again on that entry";
  EXPECT_TRUE(fixture.messages.shown.empty());
}

TEST_F(DriveListWindowTest, WindowOpensOnTheFolderUsedLast) {
  std::filesystem::create_directories(fixture.DrivePath("used"));
  // Used first, so the folder on the next line is the most recent one.
  fixture.history.Use(fixture.drive);
  fixture.history.Use(fixture.DrivePath("used"));
  // The home folder differs from the folder used last, so the expected start entry cannot come
  // from the fall back to home.
  ScopedEnvironment home("HOME", fixture.root.path().c_str());

  // As the program starts: the history read back from its file.
  const std::vector<std::string> used_before =
      IniHistory(WindowSettingsFile(fixture.settingsDir)).history.Folders();
  std::vector<DriveEntry> drives = ListDrives(used_before);
  // Worked out before drives is moved into Open: arguments are evaluated in no fixed order, and a
  // list already moved from could not be searched.
  const int start = StartDriveIndex(drives, used_before, HomeFolder());
  ASSERT_NO_FATAL_FAILURE(fixture.Open(std::move(drives), start));

  EXPECT_EQ(Text(Drive2()->currentData(Qt::ToolTipRole).toString()), fixture.DrivePath("used"));
  EXPECT_EQ(Text(Drive2()->itemText(Drive2()->count() - 1)), "Select folder...");
}

}  // namespace
}  // namespace v4::window::test
