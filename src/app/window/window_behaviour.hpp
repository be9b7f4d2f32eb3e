#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/window/drive_list.hpp"
#include "app/window/folder_history.hpp"
#include "app/window/window_view.hpp"
#include "run/run_threads.hpp"
#include "state/conversion_state.hpp"

namespace v4::window {

// Exit statuses, the same as the command-line front end's.
inline constexpr int kExitFailure = 1;    // a failure ended the run
inline constexpr int kExitRefused = 2;    // the program refused to start
inline constexpr int kExitStopped = 130;  // the last run was stopped before its end

// The environment variable that sets the data sets the window's runs convert at once.
inline constexpr const char* kJobsVariable = "V4CONVERT_JOBS";

// The jobs the setting gives: a whole number from 1 to kMostJobs as it stands, else (no setting,
// or one that is not such a number) DefaultJobs(), as for the command line.
unsigned JobsFromSetting(const std::optional<std::string>& setting);
// JobsFromSetting of $V4CONVERT_JOBS.
unsigned WindowJobs();

// What the window is started with, beyond the state and the view.
struct WindowSetup {
  FolderHistory& history;  // the folders runs were started on
  // The terminal the program was started from (its stderr), or null: where the window, when
  // closed during a run, says how far the run got.
  std::ostream* console = nullptr;
  // The data sets a run converts at once (see ConversionRun); the program takes WindowJobs().
  unsigned jobs = 1;
  // The drive list's folders, and the entry of them selected at start (-1 for none).
  std::vector<DriveEntry> drives;
  int currentDrive = -1;
  // Where the folder chooser begins while no folder of the list is selected.
  std::string homeFolder;
};

// Everything Form1, the system's one window, does, whatever draws it: the drive list and its
// check, Execute, Exit, the message line, and the conversion run on a thread of its own with its
// progress, its stop and its end. The window is a WindowView; it passes on what the user does
// (DriveSelected, Execute, Exit, Close, BackgroundMouseMove) and calls PollRun while asked to.
//
// While a run goes on, the ConversionState belongs to the run's thread alone: nothing here
// touches it until the run has ended, and the run's thread never touches the view.
class WindowBehaviour {
 public:
  // Start-up before the window is first shown: reads the new pattern-data directory's setting
  // of state.settingsDir. Without the setting, or when the folder it names is not there, the
  // refusal is shown on `messages`; the exit status the program then ends with, or nothing when
  // the window is to be made. The refusal for a missing setting names the settings file and
  // offers the folder chooser: a folder chosen is written to "Patdat32.ini" and start-up goes
  // on; a cancel ends as the refusal does. The rest of start-up comes with Open.
  static std::optional<int> StartUp(ConversionState& state, MessageView& messages);

  // `state` has been through StartUp. Nothing is asked of the view until Open().
  WindowBehaviour(ConversionState& state, WindowView& view, WindowSetup setup);
  // A run still going on is stopped, and waited for.
  ~WindowBehaviour();
  WindowBehaviour(const WindowBehaviour&) = delete;
  WindowBehaviour& operator=(const WindowBehaviour&) = delete;

  // Fills the view's drive list, once its controls are there, and ends start-up: the reference
  // tables are loaded (the old pattern-data directory's setting read) while the pattern-data
  // directory is held. While another conversion uses the directory, the message line says so,
  // Execute is disabled and the view polls (PollRun tries again); Exit ends the program. A
  // failure to settle the shared files is shown and ends the program with kExitFailure.
  // Start-up leaves both flags down.
  void Open();

  // Drive2 Change: the entry `index` was selected (-1 for none), and the drive check. True when
  // it is the entry of the folder chooser: the view then calls ChooseFolder once the list has
  // closed.
  bool DriveSelected(int index);
  // The folder chooser: a folder chosen joins the list and is selected; a cancelled choice goes
  // back to the entry selected before.
  void ChooseFolder();
  // Command1 Click: the conversion run.
  void Execute();
  // Command2 Click: stops a run, or ends the program.
  void Exit();
  // The window is being closed: during a run it stops the run and closes once it has stopped;
  // else the program ends.
  void Close();
  // Picture1 MouseMove: the first move over the background after Execute clears the message
  // line.
  void BackgroundMouseMove();
  // Shows the run's progress and, once the run has ended, its outcome; while start-up waits for
  // the pattern-data directory, tries again.
  void PollRun();

  bool IsRunning() const { return running_; }
  // Start-up waits for another conversion to give the pattern-data directory up.
  bool WaitingAtStartUp() const { return startUpPending_; }
  bool DriveInvalid() const { return driveInvalid_; }
  bool ClearMessagePending() const { return clearMessagePending_; }

 private:
  static std::optional<int> AskForNewPatternDir(ConversionState& state, MessageView& messages);
  // One try at the rest of start-up: false while another conversion uses the directory.
  bool FinishStartUp();
  struct RunEnd;
  class RunProgress;

  int ChooserIndex() const { return static_cast<int>(drives_.size()); }
  std::string SelectedRoot() const;
  void SelectDrive(int index);
  void ShowDriveList();
  void StopRun();
  void ShowProgress();
  void RunEnded(const RunEnd& end);

  ConversionState& state_;
  WindowView& view_;
  FolderHistory& history_;
  std::ostream* console_;
  unsigned jobs_;
  std::vector<DriveEntry> drives_;
  std::string homeFolder_;
  int selected_ = -1;        // the entry selected, ChooserIndex() for the chooser's
  int lastDriveIndex_ = -1;  // the entry selected before the folder chooser's

  bool driveInvalid_ = false;
  bool clearMessagePending_ = false;
  bool stopRequested_ = false;    // Exit or close during a run: stop before the next data set
  bool closeRequested_ = false;   // close during a run: end once the run has stopped
  bool startUpPending_ = false;   // Open waits for the pattern-data directory
  bool waitedAtStartUp_ = false;  // and said so
  int exitStatus_ = 0;

  std::unique_ptr<RunProgress> progress_;
  // The run's thread, started by Execute and joined once the run has ended (or when this goes).
  RunThreads runThread_;
  bool running_ = false;
};

}  // namespace v4::window
