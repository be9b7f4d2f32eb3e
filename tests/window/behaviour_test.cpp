// The window's behaviour against a view that records what it is asked, as any view of the window
// would be asked: no toolkit, no display.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/window/text_fit.hpp"
#include "app/window/window_behaviour.hpp"
#include "gate_file_system.hpp"
#include "run/messages.hpp"
#include "run/pattern_dir_lock.hpp"
#include "run/startup.hpp"
#include "support/test_files.hpp"

#if __has_include(<libintl.h>)
#include <libintl.h>
// Defined only where the gettext header exists. The language test and its helper at the end are
// compiled under it, so a platform without gettext still builds the rest.
#define V4_TEST_HAVE_GETTEXT 1
#endif

namespace v4::window::test {
namespace {

using Operation = GateFileSystem::Operation;
using v4::test::Exists;

// Keeps what the window asks of its view, and answers the folder chooser with the answers
// queued (a cancel once they are used up).
class RecordingView : public WindowView {
 public:
  struct Box {
    MessageIcon icon;
    std::string text;
  };

  // Also keeps the message line as it stands at this moment, so that a test can tell whether the
  // line was updated before the box appeared or after it.
  void ShowMessage(MessageIcon icon, const std::string& text) override {
    boxes.push_back({icon, text});
    lineAtBox.push_back(messageLine);
  }
  // Shows nothing and answers at once with `choose`. The box goes into `boxes` like a plain
  // message, but the message line is not kept, so `lineAtBox` matches `boxes` entry for entry only
  // while no box with a choice was asked.
  bool AskWithChoice(MessageIcon icon, const std::string& text,
                     const std::string& choice) override {
    boxes.push_back({icon, text});
    choices.push_back(choice);
    return choose;
  }
  // Start-up and the open window draw on the same queue of answers and the same record of starting
  // folders.
  std::optional<std::string> ChooseFolderAtStart(const std::string& start) override {
    return ChooseFolder(start);
  }
  void SetMessageLine(const std::string& text) override { messageLine = text; }
  // `folders` does not hold the chooser's own entry, which comes separately as `chooser_entry`. In
  // the list it stands after the last folder, so with three folders its index is 3.
  void SetDriveList(const std::vector<std::string>& folders, const std::string& chooser_entry,
                    int selected_entry) override {
    entries = folders;
    chooserEntry = chooser_entry;
    selected = selected_entry;
  }
  void EnableControl(Control control, bool on) override { enabled[control] = on; }
  void FocusControl(Control control) override { focus = control; }
  void SetBusy(bool on) override { busy = on; }
  // The progress is cleared on showing and on hiding alike, so what a test reads afterwards was
  // set since the last change and cannot be left over from an earlier run.
  void ShowRunProgress(bool shown) override {
    progressShown = shown;
    progress = {};
  }
  void SetRunProgress(const RunProgressView& shown) override { progress = shown; }
  void SetPolling(bool on) override { polling = on; }
  // Takes the answers from the front, one for each call. A test that queues none therefore gets a
  // cancel, as do calls beyond the last answer.
  std::optional<std::string> ChooseFolder(const std::string& start) override {
    chooserStarts.push_back(start);
    if (answers.empty()) return std::nullopt;
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  // Only notes the status and returns, so the test goes on. Comparing the whole vector also shows
  // that the end was asked for once and not twice.
  void EndProgram(int exit_status) override { ended.push_back(exit_status); }

  // A control the window has never switched counts as enabled, so a test can ask about it without
  // an earlier EnableControl call.
  bool Enabled(Control control) const {
    const auto found = enabled.find(control);
    return found == enabled.end() || found->second;
  }

  std::vector<Box> boxes;
  std::string messageLine;
  std::vector<std::string> entries;
  std::string chooserEntry;
  // Differs from -1, which stands for a list with no entry selected.
  int selected = -2;  // no list yet
  std::map<Control, bool> enabled;
  std::optional<Control> focus;
  bool busy = false;
  bool progressShown = false;
  RunProgressView progress;
  bool polling = false;
  std::vector<std::string> answers;
  std::vector<std::string> chooserStarts;
  std::vector<std::string> lineAtBox;  // the message line as each box showed
  bool choose = false;                 // the answer to a box with a choice
  std::vector<std::string> choices;    // the captions of the choices offered
  std::vector<int> ended;
};

// The folders used before, in memory.
class MemoryHistoryStore : public FolderHistoryStore {
 public:
  // Load gives `saved` back as it is, with repeats and empty entries, so a test can fill it with
  // untidy data and see what FolderHistory makes of it.
  std::vector<std::string> Load() override { return saved; }
  void Save(const std::vector<std::string>& folders) override { saved = folders; }
  std::vector<std::string> saved;
};

// A temp folder with a settings folder whose "Patdat32.ini" names an (empty) new pattern-data
// directory, a drive folder to convert, and the behaviour over a recording view.
struct BehaviourFixture {
  BehaviourFixture()
      : settingsDir(root / "settings"),
        newPatternDir(root / "new/"),
        drive(root / "drive"),
        state(fs) {
    std::filesystem::create_directories(settingsDir);
    std::filesystem::create_directories(newPatternDir);
    v4::test::WriteEmptyReferenceLists(newPatternDir);
    std::filesystem::create_directories(drive);
    // The directory stands on the second line, under the section heading, which is where start-up
    // looks for it. Tests of a refusal remove or replace this file.
    v4::test::WriteCp932(settingsDir + "/Patdat32.ini", "[PATDAT]\n" + newPatternDir + "\n");
    v4::test::WriteBytes(root / "file.txt", "not a folder");
    std::filesystem::create_directories(root / "home");
    state.settingsDir = settingsDir;
  }
  // The order matters: destroying the behaviour waits for a run in progress, and a run held at a
  // pause would never end, so the pause is released first.
  ~BehaviourFixture() {
    fs.Release();  // a test that failed half-way must not leave the run waiting
    behaviour.reset();
  }

  // The entries: the drive, a folder that is not there, and a regular file.
  std::vector<DriveEntry> Drives() const {
    // Tests select these entries by index: 0 can be converted, 1 and 2 cannot, and 3 is the
    // chooser's entry as long as no folder has been added.
    return {{"drive", drive}, {"missing", root / "missing"}, {"file", root / "file.txt"}};
  }
  std::string DrivePath(const std::string& relative) const { return drive + "/" + relative; }
  // One input file is enough to make the folder a data set. Converting it leaves "X1.txt" in the
  // same folder, which the tests use as the sign that this data set was done.
  void AddDataSet(const std::string& relative_folder) {
    v4::test::WriteCp932(DrivePath(relative_folder) + "/N1A.TXT",
                         "  1,   1.50,1,2,3,0,0,0\n"
                         "  2,   3.20,0,3,1,0,0,0\n");
  }

  // Start-up, then the window over Drives() with the drive selected.
  void Open() {
    // A fatal failure here leaves only this helper, not the test that called it, so callers wrap
    // Open() in ASSERT_NO_FATAL_FAILURE. Otherwise they would go on with a null `behaviour`.
    ASSERT_EQ(WindowBehaviour::StartUp(state, view), std::nullopt) << "start-up refused";
    // `console` and `jobs` are handed over here, so a test that wants other values must set them
    // before Open(). The 0 selects the drive folder.
    behaviour = std::make_unique<WindowBehaviour>(
        state, view, WindowSetup{history, console, jobs, Drives(), 0, root / "home"});
    behaviour->Open();
  }
  // Polls the run as the view's timer does, until it has ended.
  bool WaitUntilIdle() {
    // A limit on the wait turns a run that hangs into a failed test rather than a test program
    // that never ends. The steady clock keeps the limit right if the system time is changed.
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (behaviour->IsRunning()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      behaviour->PollRun();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // True says only that no run is in progress any more. An Execute that was refused starts none
  // and gives true at once, so callers also check the message line, the boxes or the files.
  bool ExecuteAndWait() {
    behaviour->Execute();
    return WaitUntilIdle();
  }
  // Polls until `done` holds.
  bool PollUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      behaviour->PollRun();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The order of the members counts. The paths are built from `root`, `state` takes `fs` and
  // `history` takes `store`, so each must be declared after what it uses. `behaviour` refers to
  // most of them and stands last, so that it would also be destroyed first.
  v4::test::TempDir root;
  std::string settingsDir;
  std::string newPatternDir;
  std::string drive;
  GateFileSystem fs;
  ConversionState state;
  MemoryHistoryStore store;
  FolderHistory history{store};
  std::ostream* console = nullptr;
  unsigned jobs = 1;
  RecordingView view;
  std::unique_ptr<WindowBehaviour> behaviour;
};

// ---- Start-up --------------------------------------------------------------------------------

TEST(BehaviourStartUpTest, RefusalIsShownAndTheProgramEndsWithStatusTwo) {
  struct Case {
    const char* name;
    std::optional<std::string> settings;  // "Patdat32.ini"; none: no file; "{missing}" a folder
    MessageIcon icon;
    std::string text;  // "{missing}" stands for the folder that is not there
  };
  // The temp folder differs for each fixture, so the expected texts carry placeholders that are
  // filled in once the fixture of the case exists.
  const std::string no_setting = std::string(kNoSettingMessage) +
                                 "\n\nsettings file read: \"{settings}\" (its second line names "
                                 "the version-4 pattern-data directory)";
  const Case cases[] = {
      {"NoFile", std::nullopt, MessageIcon::kNone, no_setting},
      {"EmptyFile", "", MessageIcon::kNone, no_setting},
      {"BlankValue", "[PATDAT]\n   \n", MessageIcon::kNone, no_setting},
      {"FolderNotThere", "[PATDAT]\n{missing}/\n", MessageIcon::kExclamation,
       "the version-4 pattern-data directory \"{missing}\" does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BehaviourFixture fixture;
    const std::string missing = fixture.root / "no-such-folder";
    // Puts the real paths in place of the placeholders, in the settings file and in the expected
    // message alike. 9 and 10 are the lengths of "{missing}" and "{settings}", and each loop runs
    // until its placeholder no longer occurs.
    auto fill = [&](std::string text) {
      for (std::size_t at; (at = text.find("{missing}")) != std::string::npos;) {
        text.replace(at, 9, missing);
      }
      for (std::size_t at; (at = text.find("{settings}")) != std::string::npos;) {
        text.replace(at, 10, fixture.settingsDir + "/Patdat32.ini");
      }
      return text;
    };
    // The fixture has written a usable settings file, which would let start-up succeed, so it is
    // removed even for the cases that write their own.
    std::filesystem::remove(fixture.settingsDir + "/Patdat32.ini");
    if (c.settings) v4::test::WriteCp932(fixture.settingsDir + "/Patdat32.ini", fill(*c.settings));

    EXPECT_EQ(WindowBehaviour::StartUp(fixture.state, fixture.view), kExitRefused);
    ASSERT_EQ(fixture.view.boxes.size(), 1u);
    EXPECT_EQ(fixture.view.boxes[0].icon, c.icon);
    EXPECT_EQ(fixture.view.boxes[0].text, fill(c.text));
    // Start-up reports the missing folder and must not create it.
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

// The refusal offers the folder chooser: a folder chosen becomes the setting and start-up goes
// on; a cancel, at the box or in the chooser, ends as the refusal did and writes nothing.
TEST(BehaviourStartUpTest, AFolderChosenAtTheRefusalBecomesTheSettingAndStartUpGoesOn) {
  struct Case {
    const char* name;
    bool choose;
    bool answer;  // the chooser gives the pattern-data directory, else it is cancelled
  };
  // The third case queues an answer although the box is refused. If start-up opened the chooser
  // all the same, it would get a usable folder and go on, and the check of the status would fail.
  for (const Case c : {Case{"Chosen", true, true}, Case{"CancelledInTheChooser", true, false},
                       Case{"RefusedAtTheBox", false, true}}) {
    SCOPED_TRACE(c.name);
    BehaviourFixture fixture;
    const std::string settings = fixture.settingsDir + "/Patdat32.ini";
    std::filesystem::remove(settings);
    fixture.view.choose = c.choose;
    if (c.answer) fixture.view.answers = {fixture.newPatternDir};

    const std::optional<int> status = WindowBehaviour::StartUp(fixture.state, fixture.view);

    EXPECT_EQ(fixture.view.choices, std::vector<std::string>{"Select folder..."});
    if (c.choose && c.answer) {
      EXPECT_EQ(status, std::nullopt);
      // The file is written with CR LF line ends and with the folder on its second line, the form
      // in which the next start-up reads it.
      EXPECT_EQ(v4::test::ReadBytes(settings), "[PATDAT]\r\n" + fixture.newPatternDir + "\r\n");
      EXPECT_EQ(fixture.state.newPatternDir, fixture.newPatternDir);
    } else {
      EXPECT_EQ(status, kExitRefused);
      // Passes when the settings file is absent and also when it is there but empty; only a file
      // with content counts as something written.
      EXPECT_FALSE(std::filesystem::exists(settings) && v4::test::ReadBytes(settings) != "");
    }
  }
}

TEST(BehaviourStartUpTest, WithTheSettingTheWindowOpensOnTheSelectedDriveWithNothingPending) {
  BehaviourFixture fixture;
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  EXPECT_TRUE(fixture.view.boxes.empty());
  EXPECT_EQ(fixture.state.newPatternDir, fixture.newPatternDir);
  // The list holds the entries with their texts as given, even the two that cannot be converted.
  // Whether a folder can be used is checked when it is selected, not when the list is filled.
  EXPECT_EQ(fixture.view.entries, (std::vector<std::string>{"drive", "missing", "file"}));
  EXPECT_EQ(fixture.view.chooserEntry, "Select folder...");
  EXPECT_EQ(fixture.view.selected, 0);
  EXPECT_FALSE(fixture.behaviour->DriveInvalid());
  EXPECT_FALSE(fixture.behaviour->ClearMessagePending());
  EXPECT_FALSE(fixture.behaviour->IsRunning());
}

// A window started while another conversion uses the pattern-data directory is there at once
// and says so; no run can start meanwhile. Exit ends the program as ever; once the directory
// is free, start-up ends and Execute converts.
TEST(BehaviourStartUpTest, WhileAnotherConversionUsesThePatternDirectoryTheWindowOpensAndWaits) {
  const std::string waiting_suffix = "; waiting until it is free";
  for (const bool exit_during_the_wait : {true, false}) {
    SCOPED_TRACE(exit_during_the_wait ? "Exit during the wait" : "the directory freed");
    BehaviourFixture fixture;
    fixture.AddDataSet("A");
    // The lock is taken through the system's own file system, apart from the fixture's, and stands
    // for the other conversion. It has to be held before Open(), because it is start-up that must
    // find the directory in use.
    std::unique_ptr<FileLock> other =
        SystemFileSystem().TryLockFile(fixture.newPatternDir + kPatternDirLockName);
    ASSERT_TRUE(other);
    ASSERT_NO_FATAL_FAILURE(fixture.Open());

    EXPECT_TRUE(fixture.behaviour->WaitingAtStartUp());
    EXPECT_EQ(fixture.view.messageLine,
              PatternDirBusyMessage(fixture.newPatternDir) + waiting_suffix);
    EXPECT_FALSE(fixture.view.Enabled(Control::kExecute));
    EXPECT_TRUE(fixture.view.Enabled(Control::kExit));
    EXPECT_TRUE(fixture.view.polling);
    EXPECT_EQ(fixture.view.entries, (std::vector<std::string>{"drive", "missing", "file"}));
    // A poll while the lock is still held must leave the window waiting. Execute is then called
    // directly, past the disabled button, to show that the behaviour itself refuses and does not
    // rely on the view.
    fixture.behaviour->PollRun();
    fixture.behaviour->Execute();  // Enter on a disabled button, say: nothing runs
    EXPECT_FALSE(fixture.behaviour->IsRunning());
    EXPECT_TRUE(fixture.view.boxes.empty());

    if (exit_during_the_wait) {
      fixture.behaviour->Exit();
      // The status is 0 because no run was stopped: the window had only been waiting.
      EXPECT_EQ(fixture.view.ended, std::vector<int>{0});
      EXPECT_FALSE(Exists(fixture.DrivePath("A/X1.txt")));
      continue;
    }
    // Destroying the lock frees the directory. One poll is then enough to end the wait, clear the
    // message line, enable Execute and stop the polling, since no run is in progress.
    other.reset();
    fixture.behaviour->PollRun();
    EXPECT_FALSE(fixture.behaviour->WaitingAtStartUp());
    EXPECT_EQ(fixture.view.messageLine, "");
    EXPECT_TRUE(fixture.view.Enabled(Control::kExecute));
    EXPECT_FALSE(fixture.view.polling);
    ASSERT_TRUE(fixture.ExecuteAndWait());
    EXPECT_EQ(fixture.view.messageLine, kConvertedMessage);
    EXPECT_TRUE(Exists(fixture.DrivePath("A/X1.txt")));
    EXPECT_TRUE(fixture.view.ended.empty());
  }
}

// ---- What a view shows of a text too long for its place ------------------------------------

// Characters of a UTF-8 text, for a view whose every character is one column wide.
std::size_t Columns(const std::string& text) {
  // Counts the bytes that do not continue a character; in UTF-8 those that do have 10 as their top
  // two bits. The ellipsis is three bytes, two of them continuations, so it counts as one column.
  std::size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

TEST(TextFitTest, PathsKeepTheirEndAndMessagesTheirWords) {
  struct Case {
    const char* name;
    bool message;  // MessageFitting, else PathFittingAtStart
    std::string text;
    std::size_t columns;
    std::string shown;
  };
  // In the second row the whole path takes 19 columns. With "abcdef" kept, the ellipsis and the
  // rest would take 14, still over 12, so the cut moves on to the next separator and leaves 7. In
  // the message row only the quoted path is shortened: the result takes 31 of 32 columns, and one
  // more folder would take 34.
  const Case cases[] = {
      {"a path that fits is whole", false, "/media/ab/site2", 15, "/media/ab/site2"},
      {"cut at its start, on to a separator", false, "/media/abcdef/site2", 12, "…/site2"},
      {"the folders before the last, as many as fit", false, "/media/ab/cd/site2", 11,
       "…/cd/site2"},
      {"a last name longer than the place", false, "/m/averylongname", 6, "…gname"},
      {"Japanese names by characters", false, "/現場フォルダ/ＢＯＲ－０１", 8, "…/ＢＯＲ－０１"},
      {"a message keeps its words", true, "waiting for \"/media/ab/new/\"; free soon", 32,
       "waiting for \"…/new/\"; free soon"},
      {"a message without a path is cut at its end", true, "the conversion failed badly", 12,
       "the convers…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The functions learn the width only through this predicate, so a view can measure in pixels
    // or columns as it likes.
    const FitsWidth fits = [&](const std::string& text) { return Columns(text) <= c.columns; };
    const std::string shown =
        c.message ? MessageFitting(c.text, fits) : PathFittingAtStart(c.text, fits);
    EXPECT_EQ(shown, c.shown);
    // Checks the limit apart from the expected text, so a row whose expected text is itself too
    // long fails here.
    EXPECT_LE(Columns(shown), c.columns);
  }
}

// ---- The drive check -------------------------------------------------------------------------

TEST(BehaviourDriveTest, DriveThatCannotBeConvertedIsRefusedAtExecuteAndNothingRuns) {
  struct Case {
    const char* name;
    int select;     // the entry selected before Execute
    bool readOnly;  // the drive lies on a file system mounted read-only
    bool invalid;   // DriveInvalid once selected
  };
  // The read-only drive is refused at Execute like the others, but it does not set the invalid
  // flag: the folder is there and only writing to it fails.
  for (const Case& c : {Case{"FolderNotThere", 1, false, true}, Case{"RegularFile", 2, false, true},
                        Case{"MountedReadOnly", 0, true, false}}) {
    SCOPED_TRACE(c.name);
    BehaviourFixture fixture;
    fixture.AddDataSet("BOR-01");
    ASSERT_NO_FATAL_FAILURE(fixture.Open());
    // Switched on after Open(), so that start-up and the first selection still see a writable
    // drive.
    if (c.readOnly) fixture.fs.ReadOnlyBelow(fixture.drive);
    fixture.view.messageLine = "before";

    // The result is true only for the chooser's entry, as the chooser tests show. False here does
    // not say that the drive is bad; that is what DriveInvalid tells.
    EXPECT_FALSE(fixture.behaviour->DriveSelected(c.select));
    EXPECT_EQ(fixture.behaviour->DriveInvalid(), c.invalid);
    EXPECT_TRUE(fixture.view.boxes.empty()) << "nothing is shown at selection";

    fixture.behaviour->Execute();
    EXPECT_FALSE(fixture.behaviour->IsRunning());
    ASSERT_EQ(fixture.view.boxes.size(), 1u);
    EXPECT_EQ(fixture.view.boxes[0].icon, MessageIcon::kExclamation);
    EXPECT_EQ(fixture.view.boxes[0].text,
              c.readOnly ? ReadOnlyDriveMessage(fixture.drive) : kInvalidDriveMessage);
    EXPECT_EQ(fixture.behaviour->DriveInvalid(), c.invalid);
    EXPECT_EQ(fixture.view.messageLine, "before") << "the message line is left as it was";
    EXPECT_FALSE(fixture.behaviour->ClearMessagePending());
    EXPECT_FALSE(fixture.view.busy);
    EXPECT_TRUE(fixture.view.ended.empty());
    EXPECT_TRUE(fixture.store.saved.empty()) << "a refused drive is not kept as used";
    EXPECT_FALSE(Exists(fixture.DrivePath("BOR-01/X1.txt")));
  }
}

TEST(BehaviourDriveTest, AUsableDriveClearsTheFlagAndOneThatWentAwayIsCheckedAgainAtExecute) {
  BehaviourFixture fixture;
  fixture.AddDataSet("BOR-01");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  fixture.behaviour->DriveSelected(1);
  ASSERT_TRUE(fixture.behaviour->DriveInvalid());
  fixture.behaviour->DriveSelected(0);
  EXPECT_FALSE(fixture.behaviour->DriveInvalid());
  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(fixture.view.messageLine, kConvertedMessage);

  // The flag is clear from the selection and the run before. Execute must look at the folder again
  // rather than trust the flag, and set it when the folder has gone.
  std::filesystem::remove_all(fixture.drive);
  fixture.behaviour->Execute();
  EXPECT_FALSE(fixture.behaviour->IsRunning());
  // One box in all: the successful run before showed none.
  ASSERT_EQ(fixture.view.boxes.size(), 1u);
  EXPECT_EQ(fixture.view.boxes[0].text, kInvalidDriveMessage);
  EXPECT_TRUE(fixture.behaviour->DriveInvalid());
}

// ---- Execute and the run ---------------------------------------------------------------------

TEST(BehaviourExecuteTest, RunEndsWithTheSystemsResultText) {
  struct Case {
    const char* name;
    std::vector<std::string> dataSets;
    const char* result;
  };
  for (const Case& c : {Case{"NoDataSets", {}, kNothingFoundMessage},
                        Case{"TwoDataSets", {"現場A/BOR-01", "B"}, kConvertedMessage}}) {
    SCOPED_TRACE(c.name);
    BehaviourFixture fixture;
    for (const std::string& folder : c.dataSets) fixture.AddDataSet(folder);
    // A folder without a data set, so that even the first case has something to search through.
    // The result must then be the text for nothing found, not an error.
    std::filesystem::create_directories(fixture.DrivePath("empty"));
    ASSERT_NO_FATAL_FAILURE(fixture.Open());
    ASSERT_TRUE(fixture.ExecuteAndWait());
    EXPECT_EQ(fixture.view.messageLine, c.result);
    EXPECT_TRUE(fixture.view.boxes.empty());
    EXPECT_TRUE(fixture.view.ended.empty());
    EXPECT_TRUE(fixture.behaviour->ClearMessagePending());
    for (const std::string& folder : c.dataSets) {
      EXPECT_TRUE(Exists(fixture.DrivePath(folder + "/X1.txt"))) << folder;
    }
    // The drive is remembered as used even when the search found nothing to convert; only a
    // refused drive is left out.
    EXPECT_EQ(fixture.store.saved, std::vector<std::string>{fixture.drive});
  }
}

TEST(BehaviourExecuteTest, DuringARunTheControlsAreDisabledAndTheProgressIsPolled) {
  BehaviourFixture fixture;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // Output is opened under a ".partial" name, so this holds the run at the moment it starts to
  // write B's result. The checks below then see a run that cannot move on by itself.
  fixture.fs.PauseAt(Operation::kOpenWrite, "/B/X1.txt.partial");
  fixture.behaviour->Execute();
  // The run goes on beside the test, so the test has to wait until the pause is reached; before
  // that, the progress could still be that of A or of the search.
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());

  EXPECT_TRUE(fixture.behaviour->IsRunning());
  EXPECT_FALSE(fixture.view.Enabled(Control::kExecute));
  EXPECT_FALSE(fixture.view.Enabled(Control::kDriveList));
  EXPECT_TRUE(fixture.view.Enabled(Control::kExit));
  EXPECT_EQ(fixture.view.focus, Control::kBackground) << "not Exit, where the next key stops";
  EXPECT_TRUE(fixture.view.busy);
  EXPECT_TRUE(fixture.view.polling);
  EXPECT_TRUE(fixture.view.progressShown);
  EXPECT_EQ(fixture.view.messageLine, kProgressMessage);
  // Two data sets, none counted done yet (the "X1.txt" of A waits for the flush that B joins),
  // and the one begun last.
  fixture.behaviour->PollRun();
  EXPECT_TRUE(fixture.view.progress.counted);
  EXPECT_EQ(fixture.view.progress.found, 2u);
  EXPECT_EQ(fixture.view.progress.done, 0u);
  EXPECT_EQ(fixture.view.progress.folder, fixture.DrivePath("B/"));
  // Nothing the user does with the list or Execute reaches the state of the run.
  fixture.behaviour->Execute();
  // Entry 1 is the missing folder, and outside a run selecting it would set the invalid flag. The
  // flag stays clear here because selections are ignored while a run is in progress.
  EXPECT_FALSE(fixture.behaviour->DriveSelected(1));
  EXPECT_FALSE(fixture.behaviour->DriveInvalid());
  fixture.behaviour->DriveSelected(0);

  // From here on the run can finish, and the polls must undo all that Execute changed: the
  // controls, the focus, the busy state, the polling and the progress display.
  fixture.fs.Release();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  EXPECT_TRUE(fixture.view.Enabled(Control::kExecute));
  EXPECT_TRUE(fixture.view.Enabled(Control::kDriveList));
  EXPECT_EQ(fixture.view.focus, Control::kExecute) << "so that Enter or Space runs again";
  EXPECT_FALSE(fixture.view.busy);
  EXPECT_FALSE(fixture.view.polling);
  EXPECT_FALSE(fixture.view.progressShown);
  EXPECT_EQ(fixture.view.messageLine, kConvertedMessage);
  EXPECT_TRUE(Exists(fixture.DrivePath("B/X1.txt")));
}

TEST(BehaviourExecuteTest, FirstMoveOverTheBackgroundAfterExecuteClearsTheMessageLineOnce) {
  BehaviourFixture fixture;
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // The test writes the view's line itself, so any change to it must come from the behaviour.
  fixture.view.messageLine = "kept";
  fixture.behaviour->BackgroundMouseMove();
  EXPECT_EQ(fixture.view.messageLine, "kept") << "nothing is cleared before the first run";

  ASSERT_TRUE(fixture.ExecuteAndWait());
  ASSERT_TRUE(fixture.behaviour->ClearMessagePending());
  fixture.behaviour->BackgroundMouseMove();
  EXPECT_EQ(fixture.view.messageLine, "");
  EXPECT_FALSE(fixture.behaviour->ClearMessagePending());
  // The pending flag was used up by the first move, so a text that appears later survives further
  // moves until another run sets the flag again.
  fixture.view.messageLine = "later";
  fixture.behaviour->BackgroundMouseMove();
  EXPECT_EQ(fixture.view.messageLine, "later");
}

TEST(BehaviourExecuteTest, AnotherConversionUsingThePatternDirectoryIsWaitedForAndSaidSo) {
  BehaviourFixture fixture;
  fixture.AddDataSet("A");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // Taken after Open(), so start-up is over and it is the run that meets the lock. Unlike the wait
  // at start-up, the run counts as in progress while it waits.
  std::unique_ptr<FileLock> other =
      SystemFileSystem().TryLockFile(fixture.newPatternDir + kPatternDirLockName);
  ASSERT_TRUE(other);
  fixture.behaviour->Execute();
  const std::string waiting =
      PatternDirBusyMessage(fixture.newPatternDir) + "; waiting until it is free";
  // The text reaches the line through the polls and not within Execute itself, so the test polls
  // until it appears. "X1.txt" must not exist yet, because nothing may be converted before the
  // lock is free.
  EXPECT_TRUE(fixture.PollUntil([&] { return fixture.view.messageLine == waiting; }));
  EXPECT_TRUE(fixture.behaviour->IsRunning());
  EXPECT_FALSE(Exists(fixture.DrivePath("A/X1.txt")));

  other.reset();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  EXPECT_EQ(fixture.view.messageLine, kConvertedMessage);
  EXPECT_TRUE(Exists(fixture.DrivePath("A/X1.txt")));
}

TEST(BehaviourExecuteTest, FailureIsShownAndEndsTheProgramWithStatusOne) {
  BehaviourFixture fixture;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // Only B's output fails, and with one job A comes before it. That is why the texts below count 1
  // of 2 and A's result stays on the disk.
  fixture.fs.FailOpenWriteAt("/B/X1.txt.partial");
  ASSERT_TRUE(fixture.ExecuteAndWait());

  EXPECT_EQ(fixture.view.ended, std::vector<int>{kExitFailure});
  ASSERT_EQ(fixture.view.boxes.size(), 1u);
  EXPECT_EQ(fixture.view.boxes[0].icon, MessageIcon::kCritical);
  // The box gives the cause first, then the data set it happened in, then how far the run got and
  // what the next run will do.
  EXPECT_EQ(fixture.view.boxes[0].text,
            "cannot open \"" + fixture.DrivePath("B/X1.txt.partial") +
                "\": Permission denied\n\nData set: \"" + fixture.DrivePath("B") +
                "\"\nData sets converted: 1 of 2. The next run converts the rest; the files "
                "written up to the failure stay as they are.");
  // The message line says so before the box shows, not that the run goes on.
  EXPECT_EQ(fixture.view.lineAtBox,
            std::vector<std::string>{"The conversion failed. Data sets converted: 1 of 2."});
  EXPECT_FALSE(fixture.view.busy);
  EXPECT_FALSE(fixture.view.polling);
  EXPECT_TRUE(Exists(fixture.DrivePath("A/X1.txt"))) << "what was written stays";
}

// ---- Exit, close and the stop of a run -------------------------------------------------------

TEST(BehaviourExitTest, WithoutARunExitAndCloseEndTheProgramAtOnce) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "Close" : "Exit");
    BehaviourFixture fixture;
    ASSERT_NO_FATAL_FAILURE(fixture.Open());
    // A run that finished earlier must not affect the end: the status is 0, not that of a stopped
    // run.
    ASSERT_TRUE(fixture.ExecuteAndWait());
    if (close) {
      fixture.behaviour->Close();
    } else {
      fixture.behaviour->Exit();
    }
    EXPECT_EQ(fixture.view.ended, std::vector<int>{0});
  }
}

// One way to stop a run: the operation and path ending at which it is held, whether Close or Exit
// asks for the stop, and what must be said and converted afterwards.
struct StopCase {
  const char* name;
  Operation pauseAt;
  const char* pauseSuffix;
  bool close;  // else Exit is pressed
  unsigned jobs;
  const char* said;  // in the message line, or on the terminal when the window closes
  bool firstConverted;
};
// GoogleTest finds this overload by its name and the type's namespace and uses it to print the
// parameter, so a failure shows the case's name instead of the raw bytes of the struct.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class BehaviourStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(BehaviourStopTest, RunStopsBeforeTheNextDataSetAndTheProgramEndsWith130) {
  const StopCase& c = GetParam();
  BehaviourFixture fixture;
  std::ostringstream terminal;
  // The console and the number of jobs must be set before Open(), which passes them to the
  // behaviour.
  fixture.console = &terminal;
  fixture.jobs = c.jobs;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  fixture.fs.PauseAt(c.pauseAt, c.pauseSuffix);
  fixture.behaviour->Execute();
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());

  if (c.close) {
    fixture.behaviour->Close();
  } else {
    fixture.behaviour->Exit();
  }
  // The run is still held at the pause, so this poll cannot see it end. It must leave the stopping
  // message in the line and end nothing.
  fixture.behaviour->PollRun();
  EXPECT_TRUE(fixture.behaviour->IsRunning()) << "the data set begun is finished first";
  EXPECT_FALSE(fixture.view.Enabled(Control::kExit)) << "the stop is under way";
  EXPECT_EQ(fixture.view.messageLine, "Stopping after the data set being converted...");
  EXPECT_TRUE(fixture.view.ended.empty());
  fixture.behaviour->Exit();  // a second press changes nothing
  EXPECT_TRUE(fixture.view.ended.empty());

  fixture.fs.Release();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  // Closing ends the program as soon as the run is over, and with no window left the result goes
  // to the terminal. Exit keeps the window open to show the same text, and a second press after
  // the run ends the program.
  if (c.close) {
    EXPECT_EQ(fixture.view.ended, std::vector<int>{kExitStopped});
    EXPECT_EQ(terminal.str(), std::string("v4convert: ") + c.said + "\n");
  } else {
    // The window stays, says how far the run got, and Exit then ends the program.
    EXPECT_EQ(fixture.view.messageLine, c.said);
    EXPECT_TRUE(fixture.view.Enabled(Control::kExit));
    EXPECT_TRUE(fixture.view.ended.empty());
    EXPECT_EQ(terminal.str(), "");
    fixture.behaviour->Exit();
    EXPECT_EQ(fixture.view.ended, std::vector<int>{kExitStopped}) << "the last run was stopped";
  }
  // A data set that was being converted when the stop came is finished. When the stop came during
  // the search, none had begun, so not even A has a result.
  EXPECT_EQ(Exists(fixture.DrivePath("A/X1.txt")), c.firstConverted);
  EXPECT_FALSE(Exists(fixture.DrivePath("B/X1.txt"))) << "the next one is not started";
  EXPECT_TRUE(fixture.view.boxes.empty());
}

// The search case is held while B's folder is listed, and its text still counts 2 data sets, so
// the search itself is completed before the run stops. The case with four jobs shows that B is not
// started even when there are jobs to spare for it.
INSTANTIATE_TEST_SUITE_P(
    Ways, BehaviourStopTest,
    ::testing::Values(
        StopCase{"ExitDuringTheFirstDataSet", Operation::kOpenWrite, "/A/X1.txt.partial", false, 1,
                 "Stopped. Data sets converted: 1 of 2.", true},
        StopCase{"ExitDuringTheSearch", Operation::kList, "/B/", false, 1,
                 "Stopped. Data sets converted: 0 of 2.", false},
        StopCase{"CloseDuringTheFirstDataSet", Operation::kOpenWrite, "/A/X1.txt.partial", true, 1,
                 "Stopped. Data sets converted: 1 of 2.", true},
        StopCase{"CloseDuringTheFirstDataSetWithFourJobs", Operation::kOpenRead, "/A/N1A.TXT", true,
                 4, "Stopped. Data sets converted: 1 of 2.", true}),
    [](const ::testing::TestParamInfo<StopCase>& param_info) {
      // GoogleTest takes only letters, digits and underscores in these names, and each must be
      // unique, so a new case needs a name of that kind.
      return std::string(param_info.param.name);
    });

TEST(BehaviourStopTest, RunAfterAStopConvertsTheRestAndExitEndsWithZero) {
  BehaviourFixture fixture;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  fixture.fs.PauseAt(Operation::kOpenWrite, "/A/X1.txt.partial");
  fixture.behaviour->Execute();
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());
  // Exit during a run only asks for the stop. The window stays usable, which is what lets the same
  // behaviour run again below.
  fixture.behaviour->Exit();
  fixture.fs.Release();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  ASSERT_FALSE(Exists(fixture.DrivePath("B/X1.txt")));

  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(fixture.view.messageLine, kConvertedMessage);
  EXPECT_TRUE(Exists(fixture.DrivePath("B/X1.txt")));
  // The status follows the last run: the earlier one was stopped, but this one went through, so
  // the program ends with 0 instead of the status for a stop.
  fixture.behaviour->Exit();
  EXPECT_EQ(fixture.view.ended, std::vector<int>{0});
}

TEST(BehaviourStopTest, WindowGoneDuringARunStopsItAndWaitsForIt) {
  BehaviourFixture fixture;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  fixture.fs.PauseAt(Operation::kOpenWrite, "/A/X1.txt.partial");
  fixture.behaviour->Execute();
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());
  // The reset below blocks this thread until the run has ended, and the run is held at the pause,
  // so another thread has to release it. The short sleep gives the reset time to begin, so that
  // the stop is asked for before the run can go on to B.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fixture.fs.Release();
  });
  fixture.behaviour.reset();
  release.join();
  EXPECT_TRUE(Exists(fixture.DrivePath("A/X1.txt")));
  EXPECT_FALSE(Exists(fixture.DrivePath("B/X1.txt")));
  // Destroying the behaviour stops the run but does not ask the view to end the program.
  EXPECT_TRUE(fixture.view.ended.empty());
}

// ---- The folder chooser ----------------------------------------------------------------------

TEST(BehaviourChooserTest, ChosenFolderJoinsTheListAboveTheChooserIsSelectedAndIsRunOn) {
  BehaviourFixture fixture;
  const std::string chosen = fixture.root / "elsewhere";
  std::filesystem::create_directories(chosen);
  v4::test::WriteCp932(chosen + "/N1A.TXT", "  1,   1.50,1,2,3,0,0,0\n");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  // Two answers for the two calls of ChooseFolder below: first a folder that is not listed, then
  // the drive, which already is.
  fixture.view.answers = {chosen, fixture.drive};

  // True tells the view that the chooser is to be opened. Nothing has been chosen yet; that takes
  // the separate call of ChooseFolder.
  EXPECT_TRUE(fixture.behaviour->DriveSelected(3)) << "the entry of the chooser";
  fixture.behaviour->ChooseFolder();
  EXPECT_EQ(fixture.view.chooserStarts, std::vector<std::string>{fixture.drive});
  // The chosen folder takes index 3, where the chooser's entry stood, and that entry moves to 4.
  // This is why the second choice below selects 4.
  EXPECT_EQ(fixture.view.entries, (std::vector<std::string>{"drive", "missing", "file", chosen}));
  EXPECT_EQ(fixture.view.selected, 3);
  EXPECT_FALSE(fixture.behaviour->DriveInvalid());
  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_TRUE(Exists(chosen + "/X1.txt"));
  EXPECT_EQ(fixture.store.saved, std::vector<std::string>{chosen});

  // A folder listed already is selected where it is.
  EXPECT_TRUE(fixture.behaviour->DriveSelected(4));
  fixture.behaviour->ChooseFolder();
  // The chooser starts at the folder selected last, which is now the one chosen before. The drive
  // it returns is listed already, so the list keeps its 4 entries and the selection goes to index
  // 0.
  EXPECT_EQ(fixture.view.chooserStarts.back(), chosen);
  EXPECT_EQ(fixture.view.entries.size(), 4u);
  EXPECT_EQ(fixture.view.selected, 0);
}

TEST(BehaviourChooserTest, CancelledChoiceGoesBackToTheEntrySelectedBeforeAndChecksItAgain) {
  struct Case {
    const char* name;
    int before;               // -1: none, the chooser begins at the home folder
    bool driveGoesMeanwhile;  // the drive folder goes away while the chooser is open
    bool invalidAfter;
  };
  for (const Case& c : {Case{"Drive", 0, false, false}, Case{"DriveGoneMeanwhile", 0, true, true},
                        Case{"FolderNotThere", 1, false, true}, Case{"Nothing", -1, false, true}}) {
    SCOPED_TRACE(c.name);
    BehaviourFixture fixture;
    ASSERT_NO_FATAL_FAILURE(fixture.Open());
    fixture.behaviour->DriveSelected(c.before);
    // No answers are queued, so the chooser opened below is cancelled.
    ASSERT_TRUE(fixture.behaviour->DriveSelected(3));
    // The folder goes away after it was selected and found usable, so the flag can be right
    // afterwards only if the cancel checks the entry again.
    if (c.driveGoesMeanwhile) std::filesystem::remove_all(fixture.drive);
    fixture.behaviour->ChooseFolder();
    ASSERT_EQ(fixture.view.chooserStarts.size(), 1u);
    // The chooser starts at the path of the entry selected before, even when that folder does not
    // exist. Only without such an entry does it start at the home folder.
    EXPECT_EQ(fixture.view.chooserStarts[0],
              c.before < 0 ? fixture.root / "home"
                           : fixture.Drives()[static_cast<std::size_t>(c.before)].root);
    EXPECT_EQ(fixture.view.selected, c.before);
    EXPECT_EQ(fixture.view.entries.size(), 3u);
    EXPECT_EQ(fixture.behaviour->DriveInvalid(), c.invalidAfter);
  }
}

// ---- The folders used before -----------------------------------------------------------------

TEST(BehaviourHistoryTest, MostRecentFirstEachOnceOnlyTheMostRecentKept) {
  MemoryHistoryStore store;
  // What a store gives back is taken as it is, less empty entries and repeats.
  store.saved = {"/b", "", "/a", "/b"};
  FolderHistory history(store);
  EXPECT_EQ(history.Folders(), (std::vector<std::string>{"/b", "/a"}));
  history.Use("/a");
  EXPECT_EQ(store.saved, (std::vector<std::string>{"/a", "/b"}));
  // The names run from "/0" to "/" followed by kKept + 2, three more than are kept. The oldest
  // three go, and so do "/a" and "/b", which leaves "/3" as the last.
  for (std::size_t i = 0; i < FolderHistory::kKept + 3; ++i) history.Use("/" + std::to_string(i));
  const std::vector<std::string> folders = history.Folders();
  ASSERT_EQ(folders.size(), FolderHistory::kKept);
  EXPECT_EQ(folders.front(), "/" + std::to_string(FolderHistory::kKept + 2));
  EXPECT_EQ(folders.back(), "/3");
}

TEST(BehaviourHistoryTest, DriveListMergesVolumesHomeAndFoldersUsedBefore) {
  v4::test::TempDir root;
  for (const char* folder : {"home", "a", "b", "m1", "m2"}) {
    std::filesystem::create_directories(root / folder);
  }
  // The input holds one of each thing to be sorted out: a volume listed twice, a folder used
  // before that no longer exists, one used twice, the home folder again and an empty path. What
  // remains is the volumes, then the home folder, then the folders used before in their own order.
  const std::vector<DriveEntry> drives = MergeDriveList(
      {{"m2 [label]", root / "m2"}, {"m1", root / "m1"}, {"m1 again", root / "m1"}}, root / "home",
      {root / "b", root / "gone", root / "a", root / "b", root / "home", ""}, SystemFileSystem());
  std::vector<std::string> roots;
  for (const DriveEntry& drive : drives) roots.push_back(drive.root);
  EXPECT_EQ(roots, (std::vector<std::string>{root / "m1", root / "m2", root / "home", root / "b",
                                             root / "a"}));
  // "m2" was given first and comes out second, still with its label, so text and path move
  // together.
  EXPECT_EQ(drives[1].text, "m2 [label]");
  EXPECT_EQ(drives[3].text, root / "b") << "a folder is shown as its path";
}

// ---- The behaviour's texts in the user's language --------------------------------------------

#ifdef V4_TEST_HAVE_GETTEXT
// Switches the core's messages to `locale` for one test, with the catalogs the build made.
class ScopedMessageLanguage {
 public:
  explicit ScopedMessageLanguage(const char* locale) {
    // gettext prefers LANGUAGE to the locale when it picks a catalog, so a value set by the user
    // could override the language asked for here. It is kept, to be put back at the end.
    if (const char* language = std::getenv("LANGUAGE")) oldLanguage_ = language;
    ::unsetenv("LANGUAGE");
    // The string from setlocale may be overwritten by a later call, so it is copied before the
    // locale is changed.
    oldLocale_ = std::setlocale(LC_MESSAGES, nullptr);
    bindtextdomain("v4convert", V4_LOCALE_DIR);
    bind_textdomain_codeset("v4convert", "UTF-8");
    // setlocale gives null and leaves the locale as it was when `locale` is not installed. The
    // caller asks ok() and can then skip its test.
    ok_ = std::setlocale(LC_MESSAGES, locale) != nullptr;
  }
  // The locale and the environment belong to the whole process, so both are put back for the tests
  // that follow. LANGUAGE is set again only if it was set before.
  ~ScopedMessageLanguage() {
    std::setlocale(LC_MESSAGES, oldLocale_.c_str());
    if (oldLanguage_) ::setenv("LANGUAGE", oldLanguage_->c_str(), 1);
  }
  // A copy would restore the locale a second time when it goes, possibly in the middle of a test,
  // so copying is ruled out.
  ScopedMessageLanguage(const ScopedMessageLanguage&) = delete;
  ScopedMessageLanguage& operator=(const ScopedMessageLanguage&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string oldLocale_;
  std::optional<std::string> oldLanguage_;
  bool ok_ = false;
};

TEST(BehaviourLanguageTest, WindowsOwnTextsAreJapaneseUnderAJapaneseLocale) {
  // Declared before the fixture, so the language is in force when the window is opened and is put
  // back only after the fixture has gone.
  ScopedMessageLanguage japanese("ja_JP.UTF-8");
  if (!japanese.ok()) GTEST_SKIP() << "the locale ja_JP.UTF-8 is not installed";
  BehaviourFixture fixture;
  fixture.AddDataSet("A");
  fixture.AddDataSet("B");
  ASSERT_NO_FATAL_FAILURE(fixture.Open());
  EXPECT_EQ(fixture.view.chooserEntry, "フォルダを選択...");

  fixture.fs.PauseAt(Operation::kOpenWrite, "/A/X1.txt.partial");
  fixture.behaviour->Execute();
  ASSERT_TRUE(fixture.fs.WaitUntilPaused());
  // The text during a run is the same constant as in the other tests; it is not translated, unlike
  // the stopping message that follows.
  EXPECT_EQ(fixture.view.messageLine, kProgressMessage);
  fixture.behaviour->Exit();
  EXPECT_EQ(fixture.view.messageLine, "変換中のデータが終わりしだい中止します...");
  fixture.fs.Release();
  ASSERT_TRUE(fixture.WaitUntilIdle());
  // The Japanese text names the total first: of 2 data sets, 1 was converted.
  EXPECT_EQ(fixture.view.messageLine, "中止しました。変換したデータ: 2 件中 1 件。");

  // The result of a whole run is the system's text, the same in every locale.
  ASSERT_TRUE(fixture.ExecuteAndWait());
  EXPECT_EQ(fixture.view.messageLine, kConvertedMessage);

  // The wait for another conversion, in one language.
  std::unique_ptr<FileLock> other =
      SystemFileSystem().TryLockFile(fixture.newPatternDir + kPatternDirLockName);
  ASSERT_TRUE(other);
  fixture.behaviour->Execute();
  // The message about the busy directory and the words added to it must both be Japanese, so the
  // whole line is compared.
  const std::string waiting = PatternDirBusyMessage(fixture.newPatternDir) + "。空くまで待ちます";
  EXPECT_TRUE(fixture.PollUntil([&] { return fixture.view.messageLine == waiting; }))
      << fixture.view.messageLine;
  other.reset();
  ASSERT_TRUE(fixture.WaitUntilIdle());
}
#endif

}  // namespace
}  // namespace v4::window::test
