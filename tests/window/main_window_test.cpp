/*
 * Drives the main window as a user does, with simulated clicks, keys and mouse moves, and compares
 * its widgets, message boxes, exit codes and written files with what is expected. WindowFixture
 * supplies the drive folder, records the boxes and exit codes, and hands the window a file system
 * that can be held up at a chosen path. Tests that look into a running conversion keep one order:
 * arm the pause, press Execute, wait for the pause, check, release, wait for the end. The tests
 * run on the window's own thread, so the window reacts to queued events only while a test lets the
 * event loop run.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "run/messages.hpp"
#include "run/pattern_dir_lock.hpp"
#include "window_fixture.hpp"

namespace v4::window::test {
namespace {

using v4::test::Exists;
using v4::test::ReadBytes;
using Operation = GateFileSystem::Operation;

std::string Text(const QString& text) { return text.toStdString(); }

// There are 1440 twips to the inch, so at 96 dpi the window's 9075 twips become 605 pixels. The
// resolution is read from the real primary screen at each call; a test that gives the window a
// made-up screen has to work out its sizes itself.
int Pixels(int twips) {
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
  return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

// ---- The window as it opens ----------------------------------------------------------------

struct ControlCase {
  const char* name;
  const char* parent;
  int left, top, width, height;  // twips, relative to the parent
  const char* text;              // caption or content (UTF-8)
};

// Opens a fresh window for each layout test. A fatal failure in Open() is passed on as one of
// SetUp(), and GoogleTest then skips the test body, which would otherwise use a window that is not
// there.
class WindowLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(fixture.Open()); }
  WindowFixture fixture;
};

TEST_F(WindowLayoutTest, ControlsCarryTheirNamesCaptionsAndPlaces) {
  const ControlCase cases[] = {
      {"Picture1", "Form1", 0, 0, 9075, 6495, ""},
      {"Frame3", "Picture1", 240, 4740, 8475, 675, "メッセージ"},
      {"Label3", "Frame3", 180, 240, 8175, 315, ""},
      {"Command1", "Picture1", 2520, 5580, 1935, 555, "実  行"},
      {"Command2", "Picture1", 5190, 5580, 2055, 555, "終  了"},
      {"Frame2", "Picture1", 3000, 1320, 3135, 1635, "変換元ドライブ選択"},
      {"Drive2", "Frame2", 240, 630, 2595, 390, "drive"},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* control = fixture.Control<QWidget>(c.name);
    // Fatal, because the following lines go through these pointers. The loop ends with it, so the
    // remaining rows of the table are not looked at in that case.
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->parentWidget(), nullptr);
    EXPECT_EQ(control->parentWidget()->objectName().toStdString(), c.parent);
    QRect designed(Pixels(c.left), Pixels(c.top), Pixels(c.width), Pixels(c.height));
    if (std::string(c.name) == "Label3") {
      // The message line may begin lower, right below its frame's caption (see
      // MessageLineLiesBelowTheCaption); its other edges stay.
      ASSERT_GE(control->y(), designed.top());
      // setTop() moves the upper edge and keeps the lower one, so the expected height shrinks by
      // as much as the line moved. At 96 dpi the line is designed for rows 16 to 36; found at 18,
      // it has to be 19 pixels high instead of 21.
      designed.setTop(control->y());
    }
    EXPECT_EQ(control->geometry(), designed);
    // Each kind of control keeps its text in a different property, and a widget matches at most
    // one of these casts. A control of none of the four kinds leaves the text empty, which is what
    // the row for "Picture1" expects.
    QString text;
    if (auto* frame = qobject_cast<QGroupBox*>(control)) text = frame->title();
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
    if (auto* list = qobject_cast<QComboBox*>(control)) text = list->currentText();
    EXPECT_EQ(Text(text), c.text);
    EXPECT_TRUE(control->isVisible());
  }
}

TEST_F(WindowLayoutTest, WindowHasTheCaptionAndIsCoveredByThePictureBox) {
  MainWindow& window = *fixture.window;
  EXPECT_EQ(window.objectName().toStdString(), "Form1");
  EXPECT_EQ(Text(window.windowTitle()), "旧Ｖｅｒ -> Ｖｅｒ４ 変換プログラム");
  // The same measures as the row for "Picture1" in the test above, which is what makes the box
  // cover the whole window.
  EXPECT_EQ(window.size(), QSize(Pixels(9075), Pixels(6495)));
  EXPECT_EQ(Text(fixture.MessageLine()), "");
  // No run has taken place yet: no drive has been refused, no text waits to be cleared by the
  // mouse, and the two widgets of the progress band are hidden.
  EXPECT_FALSE(window.DriveInvalid());
  EXPECT_FALSE(window.ClearMessagePending());
  EXPECT_FALSE(fixture.Control<QWidget>("RunProgress")->isVisible());
  EXPECT_FALSE(fixture.Control<QWidget>("RunFolder")->isVisible());
}

TEST_F(WindowLayoutTest, ColoursAndFont) {
  const QColor grey(0xC0, 0xC0, 0xC0);
  for (const char* name : {"Picture1", "Frame3", "Label3", "Frame2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fixture.Control<QWidget>(name)->palette().color(QPalette::Window), grey);
  }
  // Compared with the palette's own Base colour instead of a fixed value, so the check holds under
  // a light or a dark colour scheme. The grey above is fixed.
  const QColor window_colour = fixture.window->palette().color(QPalette::Base);
  EXPECT_EQ(fixture.window->palette().color(QPalette::Window), window_colour);
  for (const char* name : {"Command1", "Command2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fixture.Control<QWidget>(name)->palette().color(QPalette::Button), window_colour);
  }
  for (const char* name : {"Form1", "Label3", "Command1", "Frame2", "Drive2"}) {
    SCOPED_TRACE(name);
    QWidget* control =
        std::string(name) == "Form1" ? fixture.window.get() : fixture.Control<QWidget>(name);
    EXPECT_DOUBLE_EQ(control->font().pointSizeF(), 13.5);
  }
  // With the Japanese font of the bootstrap installed, that is the font the controls use.
  if (QFontDatabase::families().contains("Noto Sans CJK JP")) {
    EXPECT_EQ(QFontInfo(fixture.window->font()).family().toStdString(), "Noto Sans CJK JP");
  }
}

// Frame3 drawn with an empty message line: nothing of its caption lies in the rows of the
// message line, and the line begins no lower than it must.
TEST_F(WindowLayoutTest, MessageLineLiesBelowTheCaption) {
  auto* frame = fixture.Control<QWidget>("Frame3");
  auto* label = fixture.Control<QWidget>("Label3");
  const QImage image = frame->grab().toImage();
  // A sample of the plain background, taken below the message line: at 96 dpi the frame is 45
  // pixels high, so this is row 39, while the line ends at row 36. Any pixel of another colour
  // counts as ink.
  const QRgb background = image.pixel(frame->width() / 2, frame->height() - 6);
  // Between the side borders, from the top down to the lower edge of the message line.
  auto has_ink = [&](int row) {
    for (int x = 4; x < image.width() - 4; ++x) {
      if (image.pixel(x, row) != background) return true;
    }
    return false;
  };
  // Stays -1 when no row has ink. The search runs through the rows of the message line as well,
  // since ink of the caption reaching into them is just what has to be found. The line is empty,
  // so it adds no ink of its own.
  int lowest_ink = -1;
  for (int row = 0; row <= label->geometry().bottom(); ++row) {
    if (has_ink(row)) lowest_ink = row;
  }
  ASSERT_GE(lowest_ink, 0) << "the caption is drawn";
  EXPECT_LT(lowest_ink, label->y()) << "the caption reaches into the message line";
  // The measure of the letters may round up by a row.
  if (label->y() > Pixels(240)) {
    EXPECT_GE(lowest_ink, label->y() - 2) << "moved down further than the caption needs";
  }
}

TEST(WindowPlacementTest, CentredOnTheScreenBeforeItIsShown) {
  WindowFixture fixture;
  // Calls StartWindow directly, since the window must be looked at before it is shown.
  StartedWindow started = StartWindow(fixture.state, fixture.Services(), fixture.Drives(), 0);
  ASSERT_TRUE(started.window);
  EXPECT_FALSE(started.window->isVisible());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The place is reckoned with a width of 9090 twips, not the 9075 of the window. At 96 dpi that
  // is 606 pixels against 605, which puts the window one pixel further left when the available
  // width is odd. The origin of the available area is added because it need not be 0, 0.
  EXPECT_EQ(started.window->pos(), QPoint(screen.x() + (screen.width() - Pixels(9090)) / 2,
                                          screen.y() + (screen.height() - Pixels(6495)) / 2));
}

// The window fits the screen at any scale: drawn smaller as a whole, in its proportions, when
// its layout (1210 x 866 pixels at twice the usual resolution) is larger than the area the
// screen has for windows; as designed when it fits.
TEST(WindowPlacementTest, OnAScreenTooSmallItIsScaledDownKeepingItsProportions) {
  struct Case {
    const char* name;
    QRect available;
    bool scaled;
  };
  for (const Case& c : {Case{"a small screen", QRect(0, 0, 800, 600), true},
                        Case{"a large one", QRect(0, 0, 2560, 1400), false}}) {
    SCOPED_TRACE(c.name);
    WindowFixture fixture;
    // The made-up screen stands in for that of the machine, so both cases come out alike wherever
    // the tests run. Pixels() would use the real resolution, which is why the designed size is
    // worked out here from 192 dpi.
    fixture.screen = ScreenArea{192.0, c.available};
    StartedWindow started = StartWindow(fixture.state, fixture.Services(), fixture.Drives(), 0);
    ASSERT_TRUE(started.window);
    const QSize size = started.window->size();
    const QSize designed(static_cast<int>(std::lround(9075 * 192.0 / 1440)),
                         static_cast<int>(std::lround(6495 * 192.0 / 1440)));
    if (!c.scaled) {
      EXPECT_EQ(size, designed);
      // Compared exactly: a window that fits must not be scaled by a factor that is merely close
      // to 1.
      EXPECT_EQ(started.window->Scale(), 1.0);
      continue;
    }
    EXPECT_LT(started.window->Scale(), 1.0);
    EXPECT_LE(size.width(), c.available.width());
    EXPECT_LE(size.height(), c.available.height());
    // The tolerance leaves room for whole pixels. The designed 1210 x 866 has a ratio of 1.3972;
    // at a width of 800 the height would be 572.6, and rounded to 573 the ratio becomes 1.3962.
    EXPECT_NEAR(static_cast<double>(size.width()) / size.height(),
                static_cast<double>(designed.width()) / designed.height(), 0.005);
    // Everything inside shrinks with it, the font too, and the window lies on the screen.
    const QRect execute = started.window->findChild<QWidget*>("Command1")->geometry();
    // Unscaled, the button would begin at 336 pixels. One pixel of difference is allowed for
    // rounding the scaled value.
    EXPECT_NEAR(execute.x(), 2520 * 192.0 / 1440 * started.window->Scale(), 1.0);
    EXPECT_LT(started.window->font().pointSizeF(), 13.5);
    // The corner is that of the frame, title bar included, so the window can still be taken hold
    // of with the mouse.
    EXPECT_TRUE(c.available.contains(started.window->frameGeometry().topLeft()));
  }
}

// A window started while another conversion uses the pattern-data directory shows at once and
// says so in the message line, whole (wrapped, with the text as tooltip when it is too long
// for one line); Exit ends the program and no run starts.
TEST(WindowStartTest, WhileAnotherConversionUsesThePatternDirectoryTheWindowShowsAndExitWorks) {
  WindowFixture fixture;
  fixture.AddDataSet("A");
  // The test plays the other conversion by holding the lock file itself. It must have the lock
  // before Open(), because the window tries for it as it starts, and it keeps it to the end of the
  // test, so the waiting does not end by itself.
  std::unique_ptr<FileLock> other =
      SystemFileSystem().TryLockFile(fixture.newPatternDir + kPatternDirLockName);
  ASSERT_TRUE(other);
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  ASSERT_TRUE(fixture.window->isVisible());
  EXPECT_TRUE(fixture.window->WaitingAtStartUp());
  const QString waiting = QString::fromStdString(PatternDirBusyMessage(fixture.newPatternDir) +
                                                 "; waiting until it is free");
  auto* label = fixture.Control<QLabel>("Label3");
  EXPECT_EQ(label->text(), waiting) << "the message is not cut";
  // Measures the room the whole text needs at the label's width. The rectangle is 1 << 20 pixels
  // high, so its height does not limit the result, and the text is wrapped here only if the label
  // wraps it too.
  const QRect needed = label->fontMetrics().boundingRect(
      QRect(0, 0, label->width(), 1 << 20),
      Qt::AlignLeft | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text());
  EXPECT_LE(needed.width(), label->width());
  EXPECT_LE(needed.height(), label->height());
  EXPECT_TRUE(label->toolTip().isEmpty() || label->toolTip() == waiting);
  EXPECT_FALSE(fixture.Control<QPushButton>("Command1")->isEnabled());

  QTest::mouseClick(fixture.Control<QPushButton>("Command2"), Qt::LeftButton);
  // Comparing the whole list shows two things at once: the program was ended exactly once, and
  // with code 0.
  EXPECT_EQ(fixture.endedWith, std::vector<int>{0});
  EXPECT_FALSE(fixture.window->IsRunning());
  // The drive holds a data set that could be converted, so the missing output shows that no run
  // took place and not that there was nothing to do.
  EXPECT_FALSE(Exists(fixture.DrivePath("A/X1.txt")));
}

// Once the other conversion is done the window's start-up ends by itself: the line is cleared,
// Execute is enabled and converts; a message that fits the line is shown on one line as ever.
TEST(WindowStartTest, OnceTheOtherConversionIsDoneExecuteConverts) {
  WindowFixture fixture;
  fixture.AddDataSet("A");
  std::unique_ptr<FileLock> other =
      SystemFileSystem().TryLockFile(fixture.newPatternDir + kPatternDirLockName);
  ASSERT_TRUE(other);
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // Destroying the lock object gives the lock up. The window notices this while qWaitFor lets the
  // event loop run; nothing is pressed.
  other.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.window->WaitingAtStartUp(); }));
  EXPECT_EQ(Text(fixture.MessageLine()), "");
  EXPECT_TRUE(fixture.Control<QPushButton>("Command1")->isEnabled());
  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(Text(fixture.MessageLine()), kConvertedMessage);
  auto* label = fixture.Control<QLabel>("Label3");
  // The waiting text may have been wrapped and given a tooltip. Both have to be taken back for a
  // short message, or the old tooltip would stay on the new text.
  EXPECT_FALSE(label->wordWrap());
  EXPECT_TRUE(label->toolTip().isEmpty());
  EXPECT_TRUE(Exists(fixture.DrivePath("A/X1.txt")));
}

// ---- Execute and the run -------------------------------------------------------------------

TEST(ExecuteTest, FolderWithoutDataSetsReportsNothingToConvert) {
  WindowFixture fixture;
  // Folders without any files, so the search has something to go through and still finds no data
  // set.
  std::filesystem::create_directories(fixture.DrivePath("site/empty"));
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(Text(fixture.MessageLine()), kNothingFoundMessage);
  EXPECT_TRUE(fixture.messages.shown.empty());
  // The result text stays until the mouse next moves over the background; this flag is what makes
  // that move clear it.
  EXPECT_TRUE(fixture.window->ClearMessagePending());
  EXPECT_TRUE(fixture.Control<QWidget>("Command1")->isEnabled());
  EXPECT_FALSE(fixture.Control<QWidget>("RunProgress")->isVisible());
  EXPECT_TRUE(fixture.endedWith.empty());
}

TEST(ExecuteTest, DataSetsAreConvertedInPlace) {
  WindowFixture fixture;
  fixture.AddDataSet("");  // a data set in the root folder of the drive
  fixture.AddDataSet("現場A/BOR-01");
  // Read before the run and compared at the end: a conversion adds its output beside the source
  // file and must leave the source as it was, byte for byte.
  const std::string source = ReadBytes(fixture.DrivePath("現場A/BOR-01/N1A.TXT"));
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(Text(fixture.MessageLine()), kConvertedMessage);
  EXPECT_TRUE(fixture.messages.shown.empty());
  for (const std::string& folder : {fixture.drive, fixture.DrivePath("現場A/BOR-01")}) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(Exists(folder + "/X1.txt"));
    // The output is opened under the ".partial" name. After a finished run the final name must be
    // there and the working name gone.
    EXPECT_FALSE(Exists(folder + "/X1.txt.partial"));
  }
  EXPECT_EQ(ReadBytes(fixture.DrivePath("現場A/BOR-01/N1A.TXT")), source);
}

struct BadDriveCase {
  const char* name;
  int index;  // in WindowFixture::Drives()
};
// GoogleTest finds this function through the namespace of its argument and prints the name in
// place of the raw bytes of the struct. It therefore has to stay in the same namespace as the
// type.
void PrintTo(const BadDriveCase& c, std::ostream* os) { *os << c.name; }

class BadDriveTest : public ::testing::TestWithParam<BadDriveCase> {};

// Follows one window through a run, a bad choice, a refused run and a good choice. The refused run
// must change neither the message line nor the pending flag, so the first run is needed to give
// both a value that a change would show.
TEST_P(BadDriveTest, ExecuteShowsTheDriveMessageAndLeavesTheMessageLine) {
  WindowFixture fixture;
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  ASSERT_TRUE(fixture.ExecuteAndWait());  // leaves a result text and ClearMessagePending up
  auto* drive2 = fixture.Control<QComboBox>("Drive2");

  drive2->setCurrentIndex(GetParam().index);
  // Choosing an entry is judged at once, inside setCurrentIndex(), but only the flag is set. The
  // box comes when Execute is pressed.
  EXPECT_TRUE(fixture.window->DriveInvalid());
  EXPECT_TRUE(fixture.messages.shown.empty()) << "nothing is shown at selection";

  ASSERT_TRUE(fixture.ExecuteAndWait());
  // Fatal, because the next lines read the first element.
  ASSERT_EQ(fixture.messages.shown.size(), 1u);
  EXPECT_EQ(fixture.messages.shown[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(fixture.messages.shown[0].text, kInvalidDriveMessage);
  EXPECT_TRUE(fixture.messages.shown[0].hasParent);
  EXPECT_EQ(Text(fixture.MessageLine()), kNothingFoundMessage);
  EXPECT_TRUE(fixture.window->DriveInvalid());
  EXPECT_TRUE(fixture.window->ClearMessagePending());

  // A usable drive clears the flag, and Execute runs again.
  fixture.AddDataSet("BOR-01");
  drive2->setCurrentIndex(0);
  EXPECT_FALSE(fixture.window->DriveInvalid());
  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(Text(fixture.MessageLine()), kConvertedMessage);
  // Still the one box from the refused run: the later run with the usable drive added none.
  EXPECT_EQ(fixture.messages.shown.size(), 1u);
}

// The last argument makes the end of each test's name from its case. GoogleTest accepts only
// letters, digits and underscores there and wants the names to differ, which a new case has to
// respect.
INSTANTIATE_TEST_SUITE_P(Drives, BadDriveTest,
                         ::testing::Values(BadDriveCase{"FolderNotThere", 1},
                                           BadDriveCase{"RegularFile", 2}),
                         CaseName);

TEST(ExecuteTest, DriveThatWentAwayAfterSelectionIsRefused) {
  WindowFixture fixture;
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // The drive was usable when the window opened, so the flag set at selection says nothing is
  // wrong. The box can only come from Execute looking at the folder again.
  std::filesystem::remove_all(fixture.drive);
  ASSERT_TRUE(fixture.ExecuteAndWait());
  ASSERT_EQ(fixture.messages.shown.size(), 1u);
  EXPECT_EQ(fixture.messages.shown[0].text, kInvalidDriveMessage);
  // Empty, as no run was begun that could have written its progress text.
  EXPECT_EQ(Text(fixture.MessageLine()), "");
  EXPECT_TRUE(fixture.window->DriveInvalid());
}

// Nothing on a read-only drive can be converted: the run is not begun, so the shared files of
// the pattern directory are not changed for it, and a box names the folder.
TEST(ExecuteTest, ADriveMountedReadOnlyIsRefusedBeforeAnythingIsWritten) {
  WindowFixture fixture;
  fixture.AddDataSet("BOR-01");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  fixture.fs.ReadOnlyBelow(fixture.drive);
  const auto files_in = [](const std::string& folder) {
    // The iterator gives the entries in no fixed order, so the names are sorted to make two lists
    // comparable. Names are compared, not contents: a file added or removed is noticed, a
    // rewritten one is not.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  // Taken after Open(), so that files made while the window starts do not count as a change.
  const std::vector<std::string> drive_before = files_in(fixture.drive);
  const std::vector<std::string> patterns_before = files_in(fixture.newPatternDir);
  ASSERT_TRUE(fixture.ExecuteAndWait());
  ASSERT_EQ(fixture.messages.shown.size(), 1u);
  EXPECT_EQ(fixture.messages.shown[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(fixture.messages.shown[0].text, "the folder \"" + fixture.drive +
                                                "\" lies on a drive mounted read-only: "
                                                "nothing was converted");
  EXPECT_TRUE(fixture.messages.shown[0].hasParent);
  EXPECT_EQ(files_in(fixture.drive), drive_before);
  EXPECT_EQ(files_in(fixture.newPatternDir), patterns_before);
  EXPECT_TRUE(fixture.endedWith.empty());
  EXPECT_TRUE(fixture.Control<QWidget>("Command1")->isEnabled());
}

TEST(ExecuteTest, ExecuteAndTheDriveListAreDisabledDuringARun) {
  WindowFixture fixture;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // Holding the run at the output of the second data set stops it in the middle, with the first
  // one worked on and the second begun. The pause must be armed before the click, or the run could
  // be past that point already.
  fixture.fs.PauseAt(Operation::kOpenWrite, "/B/X1.txt.partial");
  auto* command1 = fixture.Control<QPushButton>("Command1");
  QTest::mouseClick(command1, Qt::LeftButton);
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());

  EXPECT_TRUE(fixture.window->IsRunning());
  EXPECT_FALSE(command1->isEnabled());
  EXPECT_FALSE(fixture.Control<QWidget>("Drive2")->isEnabled());
  EXPECT_TRUE(fixture.Control<QWidget>("Command2")->isEnabled());
  EXPECT_EQ(fixture.window->cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(Text(fixture.MessageLine()), kProgressMessage);
  // The progress band: two data sets, none counted done yet (the "X1.txt" of A waits for the
  // flush that B joins), and the one being converted.
  auto* progress = fixture.Control<QProgressBar>("RunProgress");
  auto* folder = fixture.Control<QLabel>("RunFolder");
  // WaitUntilPaused() blocks this thread without handling events, so the band may lag behind the
  // run. qWaitFor lets the event loop run until the band has caught up.
  EXPECT_TRUE(QTest::qWaitFor([&] { return progress->maximum() == 2 && progress->value() == 0; }));
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(folder->isVisible());
  // A long temp folder (TMPDIR) is shortened in the middle to fit the band.
  EXPECT_EQ(folder->text(),
            folder->fontMetrics().elidedText(QString::fromStdString(fixture.DrivePath("B/")),
                                             Qt::ElideMiddle, folder->width()));

  // A press of the disabled Execute starts nothing.
  QTest::mouseClick(command1, Qt::LeftButton);
  // The run's thread stays blocked in the gate until this call, so waiting for the end of the run
  // has to come after it.
  fixture.fs.Release();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  EXPECT_TRUE(command1->isEnabled());
  EXPECT_TRUE(fixture.Control<QWidget>("Drive2")->isEnabled());
  EXPECT_NE(fixture.window->cursor().shape(), Qt::WaitCursor);
  EXPECT_FALSE(progress->isVisible());
  EXPECT_FALSE(folder->isVisible());
  EXPECT_EQ(Text(fixture.MessageLine()), kConvertedMessage);
  EXPECT_TRUE(Exists(fixture.DrivePath("B/X1.txt")));
  EXPECT_TRUE(fixture.endedWith.empty());
}

// One way to stop a run: where the run is held, how the stop is asked for, and what must come of
// it. `firstConverted` tells whether the first data set was already begun at the pause, as one
// that was begun is finished.
struct StopCase {
  const char* name;
  Operation pauseAt;
  const char* pauseSuffix;
  bool closeWindow;  // else Exit is pressed
  const char* said;  // in the message line, or on the terminal when the window closes
  bool firstConverted;
  unsigned jobs = 1;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopDuringRunTest : public ::testing::TestWithParam<StopCase> {};

// Holds a run over two data sets, asks for the stop, and lets the run go on. The two ways of
// stopping part after that: Exit leaves the window open with the result in the message line,
// closing ends the program and puts the same sentence on the terminal.
TEST_P(StopDuringRunTest, RunStopsBeforeTheNextDataSetAndSaysHowFarItGot) {
  const StopCase& c = GetParam();
  WindowFixture fixture;
  fixture.jobs = c.jobs;
  std::ostringstream terminal;
  fixture.console = &terminal;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  fixture.fs.PauseAt(c.pauseAt, c.pauseSuffix);
  QTest::mouseClick(fixture.Control<QPushButton>("Command1"), Qt::LeftButton);
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());

  if (c.closeWindow) {
    fixture.window->close();
  } else {
    QTest::mouseClick(fixture.Control<QPushButton>("Command2"), Qt::LeftButton);
  }
  // Gives the event loop time to act on the click or the closing. A window that went away at once,
  // without waiting for the run, would be caught by the checks that follow.
  QTest::qWait(50);
  EXPECT_TRUE(fixture.window->isVisible()) << "the window waits for the data set begun";
  EXPECT_FALSE(fixture.Control<QWidget>("Command2")->isEnabled()) << "the stop is under way";
  EXPECT_EQ(Text(fixture.MessageLine()), "Stopping after the data set being converted...");
  EXPECT_TRUE(fixture.endedWith.empty());

  fixture.fs.Release();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  if (c.closeWindow) {
    // The run being over does not yet mean that the program has been ended, so that is waited for
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.endedWith.empty(); }));
    EXPECT_EQ(fixture.endedWith, std::vector<int>{kExitStopped});
    EXPECT_FALSE(fixture.window->isVisible());
    EXPECT_EQ(terminal.str(), std::string("v4convert: ") + c.said + "\n");
  } else {
    // The window stays, says how far the run got, and is ready for the next key.
    EXPECT_TRUE(fixture.window->isVisible());
    EXPECT_EQ(Text(fixture.MessageLine()), c.said);
    EXPECT_TRUE(fixture.Control<QWidget>("Command2")->isEnabled());
    // The focus must not be left on Exit, where the next Space or Enter would end the program.
    EXPECT_EQ(fixture.window->focusWidget(), fixture.Control<QWidget>("Command1"));
    EXPECT_TRUE(fixture.endedWith.empty());
    EXPECT_EQ(terminal.str(), "");
    // The same button that stopped the run ends the program now that the window is idle. The exit
    // code still tells of the stopped run, unlike the 0 of an Exit after a finished one.
    QTest::mouseClick(fixture.Control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_EQ(fixture.endedWith, std::vector<int>{kExitStopped}) << "the last run was stopped";
  }
  EXPECT_EQ(Exists(fixture.DrivePath("A/X1.txt")), c.firstConverted);
  EXPECT_FALSE(Exists(fixture.DrivePath("B/X1.txt"))) << "the next one is not started";
  EXPECT_TRUE(fixture.messages.shown.empty());
}

// The counts follow from the place of the pause. Held at the output of A, the run finishes A after
// the release and leaves B: 1 of 2. Held while the folder B is being listed, it has converted
// nothing yet, but B still enters the total: 0 of 2.
INSTANTIATE_TEST_SUITE_P(
    Ways, StopDuringRunTest,
    ::testing::Values(
        StopCase{"ExitDuringTheFirstDataSet", Operation::kOpenWrite, "/A/X1.txt.partial", false,
                 "Stopped. Data sets converted: 1 of 2.", true},
        StopCase{"ExitDuringTheSearch", Operation::kList, "/B/", false,
                 "Stopped. Data sets converted: 0 of 2.", false},
        StopCase{"WindowClosedDuringTheFirstDataSet", Operation::kOpenWrite, "/A/X1.txt.partial",
                 true, "Stopped. Data sets converted: 1 of 2.", true},
        // With several jobs the data set begun is finished all the same, the next not begun.
        // The pause is in the steps that run in the order of the search (the layers read
        // "N1A.TXT"): the files they write are written by another thread, which goes on.
        StopCase{"ExitDuringTheFirstDataSetWithFourJobs", Operation::kOpenRead, "/A/N1A.TXT", false,
                 "Stopped. Data sets converted: 1 of 2.", true, 4}),
    CaseName);

TEST(StopDuringRunTest, NotStartedFromATerminalTheClosedWindowEndsQuietly) {
  WindowFixture fixture;  // no console
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  fixture.fs.PauseAt(Operation::kOpenWrite, "/A/X1.txt.partial");
  QTest::mouseClick(fixture.Control<QPushButton>("Command1"), Qt::LeftButton);
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());
  // The stop is asked for inside close(), on this thread, so it is in place before Release() lets
  // the run go on. In the other order the run might finish first and the exit code would be
  // another.
  fixture.window->close();
  fixture.fs.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.endedWith.empty(); }));
  EXPECT_EQ(fixture.endedWith, std::vector<int>{kExitStopped});
}

TEST(StopDuringRunTest, RunAfterAStopConvertsTheRestAndExitSaysDone) {
  WindowFixture fixture;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  fixture.fs.PauseAt(Operation::kOpenWrite, "/A/X1.txt.partial");
  QTest::mouseClick(fixture.Control<QPushButton>("Command1"), Qt::LeftButton);
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());
  QTest::mouseClick(fixture.Control<QPushButton>("Command2"), Qt::LeftButton);
  fixture.fs.Release();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  // Makes sure the stop took effect. If B were converted already, the check after the second run
  // would prove nothing.
  ASSERT_FALSE(Exists(fixture.DrivePath("B/X1.txt")));

  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(Text(fixture.MessageLine()), kConvertedMessage);
  EXPECT_TRUE(Exists(fixture.DrivePath("B/X1.txt")));
  QTest::mouseClick(fixture.Control<QPushButton>("Command2"), Qt::LeftButton);
  // The exit code goes by the last run, which was completed, so the earlier stop no longer counts.
  EXPECT_EQ(fixture.endedWith, std::vector<int>{0});
}

TEST(ExecuteTest, AnotherConversionUsingThePatternDirectoryIsWaitedForAndSaidSo) {
  WindowFixture fixture;
  fixture.AddDataSet("A");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // Taken after Open(), unlike in the start-up tests: the window is past its own waiting, and it
  // is the run that meets the lock.
  std::unique_ptr<FileLock> other =
      SystemFileSystem().TryLockFile(fixture.newPatternDir + kPatternDirLockName);
  ASSERT_TRUE(other);
  QTest::mouseClick(fixture.Control<QPushButton>("Command1"), Qt::LeftButton);
  const std::string waiting =
      PatternDirBusyMessage(fixture.newPatternDir) + "; waiting until it is free";
  // The text appears only once the run has tried for the lock, so it is waited for with the event
  // loop running.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Text(fixture.MessageLine()) == waiting; }));
  EXPECT_FALSE(Exists(fixture.DrivePath("A/X1.txt")));

  other.reset();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  EXPECT_EQ(Text(fixture.MessageLine()), kConvertedMessage);
  EXPECT_TRUE(Exists(fixture.DrivePath("A/X1.txt")));
}

TEST(ExecuteTest, FailureIsShownAndEndsTheProgram) {
  WindowFixture fixture;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // The first data set can be written and the second cannot, so the message has a count to report:
  // 1 of 2. The gate refuses with EACCES, which is where "Permission denied" comes from.
  fixture.fs.FailOpenWriteAt("/B/X1.txt.partial");
  QTest::mouseClick(fixture.Control<QPushButton>("Command1"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.endedWith.empty(); }));

  EXPECT_EQ(fixture.endedWith, std::vector<int>{1});
  ASSERT_EQ(fixture.messages.shown.size(), 1u);
  const RecordingPresenter::Message& shown = fixture.messages.shown[0];
  EXPECT_EQ(shown.icon, MessageIcon::kCritical);
  // The box begins with the error, followed by a blank line and further text. Cutting at the first
  // blank line lets the error be compared exactly, while the count is only looked for somewhere in
  // the text.
  EXPECT_EQ(shown.text.substr(0, shown.text.find("\n\n")),
            "cannot open \"" + fixture.DrivePath("B/X1.txt.partial") + "\": Permission denied");
  EXPECT_NE(shown.text.find("Data sets converted: 1 of 2."), std::string::npos) << shown.text;
  EXPECT_FALSE(fixture.window->isVisible());
  // The wait cursor of the run has to be taken back on this path too, not just after a run that
  // succeeds.
  EXPECT_NE(fixture.window->cursor().shape(), Qt::WaitCursor);
  EXPECT_TRUE(Exists(fixture.DrivePath("A/X1.txt"))) << "what was written stays";
}

TEST(ExitTest, ExitEndsTheProgram) {
  WindowFixture fixture;
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  QTest::mouseClick(fixture.Control<QPushButton>("Command2"), Qt::LeftButton);
  EXPECT_EQ(fixture.endedWith, std::vector<int>{0});
  EXPECT_FALSE(fixture.window->isVisible());
}

// ---- The keyboard ----------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  const char* focus;  // the control that has the focus
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool exits;  // else it runs
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Opens the window and makes it the active one. Qt lets an access key such as Alt+E work only in
// an active window, and activation is granted by the window system some time after it is asked
// for, hence the wait.
class KeyboardTest : public ::testing::TestWithParam<KeyCase> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(fixture.Open());
    fixture.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fixture.window.get()));
  }
  // Asks the window and not the application, so the answer is the control that holds the window's
  // focus even if the window has lost its active state meanwhile.
  QWidget* FocusWidget() const { return fixture.window->focusWidget(); }
  WindowFixture fixture;
};

TEST_P(KeyboardTest, KeyPressesTheButton) {
  const KeyCase& c = GetParam();
  QWidget* focus = fixture.Control<QWidget>(c.focus);
  focus->setFocus();
  ASSERT_EQ(FocusWidget(), focus);

  QTest::keyClick(focus, c.key, c.modifiers);

  if (c.exits) {
    EXPECT_EQ(fixture.endedWith, std::vector<int>{0});
    EXPECT_FALSE(fixture.window->isVisible());
  } else {
    ASSERT_TRUE(fixture.WaitUntilIdle());
    // The drive has no data sets, so this text can only come from a run that went through; an idle
    // window's line would be empty.
    EXPECT_EQ(Text(fixture.MessageLine()), kNothingFoundMessage) << "a run took place";
    EXPECT_TRUE(fixture.endedWith.empty());
  }
  // The access keys leave the captions as they are.
  EXPECT_EQ(Text(fixture.Control<QPushButton>("Command1")->text()), "実  行");
  EXPECT_EQ(Text(fixture.Control<QPushButton>("Command2")->text()), "終  了");
}

// Qt tells the main Enter key (Key_Return) from the one on the keypad (Key_Enter), so each has a
// case. The Alt cases start from another control than the button they press, to show that the keys
// do not depend on the focus.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardTest,
    ::testing::Values(KeyCase{"EnterOnExecute", "Command1", Qt::Key_Return, Qt::NoModifier, false},
                      KeyCase{"KeypadEnterOnExecute", "Command1", Qt::Key_Enter, Qt::KeypadModifier,
                              false},
                      KeyCase{"SpaceOnExecute", "Command1", Qt::Key_Space, Qt::NoModifier, false},
                      KeyCase{"AltEFromTheDriveList", "Drive2", Qt::Key_E, Qt::AltModifier, false},
                      KeyCase{"AltEFromExit", "Command2", Qt::Key_E, Qt::AltModifier, false},
                      KeyCase{"EnterOnExit", "Command2", Qt::Key_Return, Qt::NoModifier, true},
                      KeyCase{"SpaceOnExit", "Command2", Qt::Key_Space, Qt::NoModifier, true},
                      KeyCase{"AltXFromExecute", "Command1", Qt::Key_X, Qt::AltModifier, true}),
    CaseName);

TEST(KeyboardFocusTest, AfterARunTheFocusIsOnExecuteSoTheNextKeyRunsAgain) {
  WindowFixture fixture;
  fixture.AddDataSet("A");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  fixture.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(fixture.window.get()));
  auto* command1 = fixture.Control<QPushButton>("Command1");
  auto* command2 = fixture.Control<QPushButton>("Command2");
  command1->setFocus();

  fixture.fs.PauseAt(Operation::kOpenWrite, "/A/X1.txt.partial");
  QTest::keyClick(command1, Qt::Key_Space);
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());
  // Qt moves the focus on when the control that has it is disabled, as Execute is during a run.
  // Exit stays enabled and would be a likely place for it to land.
  EXPECT_NE(fixture.window->focusWidget(), command2) << "a key during the run would stop it";
  fixture.fs.Release();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  EXPECT_EQ(fixture.window->focusWidget(), command1);

  ASSERT_EQ(Text(fixture.MessageLine()), kConvertedMessage);

  // The next Space is a second run, which finds the data set converted, not the end of the
  // program.
  QTest::keyClick(fixture.window->focusWidget(), Qt::Key_Space);
  ASSERT_TRUE(fixture.WaitUntilIdle());
  EXPECT_TRUE(fixture.endedWith.empty());
  EXPECT_EQ(Text(fixture.MessageLine()), kNothingFoundMessage);
  EXPECT_EQ(fixture.window->focusWidget(), command1);
}

// ---- The mouse-move rule -------------------------------------------------------------------

class MouseMoveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(fixture.Open()); }

  // A move of the mouse to the centre of the control `name`, routed as a real one is.
  void MoveOver(const char* name) {
    QWidget* control = fixture.Control<QWidget>(name);
    QTest::mouseMove(control, control->rect().center());
    // Handles whatever the move has queued, so that the checks after it see the window's answer.
    QCoreApplication::processEvents();
  }
  // A move to a point of the grey background (no control there).
  void MoveOverBackground(QPoint at = QPoint(5, 5)) {
    QWidget* picture = fixture.Control<QWidget>("Picture1");
    // Fatal only for this helper: GoogleTest's ASSERT returns from the function it stands in, so
    // the move is left out and the calling test goes on with its own checks.
    ASSERT_EQ(picture->childAt(at), nullptr);
    QTest::mouseMove(picture, at);
    QCoreApplication::processEvents();
  }

  WindowFixture fixture;
};

TEST_F(MouseMoveTest, FirstMoveOverTheBackgroundAfterARunClearsTheMessageLine) {
  ASSERT_TRUE(fixture.ExecuteAndWait());
  ASSERT_EQ(Text(fixture.MessageLine()), kNothingFoundMessage);

  // Moves over the controls must neither clear the text nor use up the pending flag. That is why
  // they come first, with the one move that clears it after the loop.
  for (const char* name : {"Command1", "Command2", "Drive2", "Label3", "Frame3", "Frame2"}) {
    SCOPED_TRACE(name);
    MoveOver(name);
    EXPECT_EQ(Text(fixture.MessageLine()), kNothingFoundMessage);
    EXPECT_TRUE(fixture.window->ClearMessagePending());
  }

  MoveOverBackground();
  EXPECT_EQ(Text(fixture.MessageLine()), "");
  EXPECT_FALSE(fixture.window->ClearMessagePending());

  MoveOverBackground(QPoint(20, 20));  // a second move does nothing
  EXPECT_FALSE(fixture.window->ClearMessagePending());
  EXPECT_EQ(Text(fixture.MessageLine()), "");
}

TEST_F(MouseMoveTest, NothingIsClearedBeforeTheFirstRun) {
  // The line is empty here anyway; the flag must not be raised by the move itself.
  MoveOverBackground();
  EXPECT_FALSE(fixture.window->ClearMessagePending());
}

TEST_F(MouseMoveTest, MoveDuringARunClearsTheProgressTextAndTheResultStays) {
  // The root folder is listed under its path with a slash at the end, so this holds the run at the
  // start of its search, with the progress text still showing.
  fixture.fs.PauseAt(Operation::kList, fixture.drive + "/");
  QTest::mouseClick(fixture.Control<QPushButton>("Command1"), Qt::LeftButton);
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());
  ASSERT_EQ(Text(fixture.MessageLine()), kProgressMessage);

  // Over the progress band, which lies on the background.
  QWidget* band = fixture.Control<QWidget>("RunProgress");
  // The band is visible at this point, yet the helper asserts that childAt() finds nothing there.
  // That holds because childAt() passes over widgets that are transparent for the mouse, so the
  // band has to stay so.
  MoveOverBackground(band->geometry().center());
  EXPECT_EQ(Text(fixture.MessageLine()), "");

  fixture.fs.Release();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  MoveOverBackground();
  // The flag serves for one clearing per run. It is up by the time the progress text shows, the
  // move during the run used it up, and the result does not raise it again; so this text stays,
  // while in a run without such a move the first move afterwards clears it.
  EXPECT_EQ(Text(fixture.MessageLine()), kNothingFoundMessage);
}

// ---- Message boxes -------------------------------------------------------------------------

TEST(MessageBoxTest, BoxesCarryTheCaptionTheIconAndOneOkButton) {
  struct Case {
    MessageIcon icon;
    QMessageBox::Icon expected;
  };
  for (const Case& c : {Case{MessageIcon::kNone, QMessageBox::NoIcon},
                        Case{MessageIcon::kExclamation, QMessageBox::Warning},
                        Case{MessageIcon::kCritical, QMessageBox::Critical}}) {
    // The scoped enumeration has no text form of its own, so the trace shows its number.
    SCOPED_TRACE(static_cast<int>(c.icon));
    std::unique_ptr<QMessageBox> box =
        MakeMessageBox(nullptr, c.icon, QString::fromUtf8(kNoSettingMessage));
    EXPECT_EQ(Text(box->windowTitle()), kWindowCaption);
    EXPECT_EQ(Text(box->text()), kNoSettingMessage);
    EXPECT_EQ(box->icon(), c.expected);
    // The whole set is compared, so a second button beside OK would fail the check. The box is
    // built but not shown, as a shown one would wait for an answer.
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
  }
}

}  // namespace
}  // namespace v4::window::test
