#include "app/window/window_behaviour.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <mutex>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "io/process.hpp"
#include "io/settings_file.hpp"
#include "run/conversion_run.hpp"
#include "run/messages.hpp"
#include "run/pattern_dir_lock.hpp"
#include "run/startup.hpp"

namespace v4::window {

unsigned JobsFromSetting(const std::optional<std::string>& setting) {
  if (setting && !setting->empty() &&
      std::all_of(setting->begin(), setting->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    unsigned jobs = 0;
    const char* end = setting->data() + setting->size();
    auto [at, error] = std::from_chars(setting->data(), end, jobs);
    if (error == std::errc() && at == end && jobs >= 1 && jobs <= kMostJobs) return jobs;
  }
  return DefaultJobs();
}

unsigned WindowJobs() { return JobsFromSetting(EnvironmentValue(kJobsVariable)); }

std::optional<int> WindowBehaviour::StartUp(ConversionState& state, MessageView& messages) {
  try {
    switch (ReadNewPatternDir(state)) {
      case StartupResult::kNoNewPatternDir:
        return AskForNewPatternDir(state, messages);
      case StartupResult::kNoNewPatternFolder:
        // Every run would fail after writing a data set's first file.
        messages.ShowMessage(MessageIcon::kExclamation,
                             NoNewPatternFolderMessage(state.fs, NewPatternFolder(state)));
        return kExitRefused;
      case StartupResult::kReady:
        return std::nullopt;
    }
  } catch (const std::exception& error) {
    // The system itself failed (memory, the code page tables).
    messages.ShowMessage(MessageIcon::kCritical, error.what());
    return kExitFailure;
  }
  return std::nullopt;
}

namespace {

// Start-up's one try at the pattern-data directory: another conversion using it is noted, and
// not waited for here; the window tries again as it polls.
class TryingOnce final : public RunObserver {
 public:
  bool WaitingForPatternDir(const std::string&) override { return true; }
  bool StopRequested() override { return true; }
};

}  // namespace

bool WindowBehaviour::FinishStartUp() {
  TryingOnce once;
  try {
    // Held while the shared files are settled and the tables read, and given up after: each
    // run takes it again.
    PatternDirRelease release(state_);
    if (!LockPatternDir(state_, once, true)) return false;
    LoadReferenceTables(state_, once);
  } catch (const std::exception& error) {
    // Settling an unfinished change of the shared reference files failed (or the system itself
    // did): the tables cannot be trusted, so the program ends as after a failed run.
    startUpPending_ = false;
    view_.SetPolling(false);
    view_.ShowMessage(MessageIcon::kCritical, error.what());
    exitStatus_ = kExitFailure;
    view_.EndProgram(exitStatus_);
    return true;
  }
  startUpPending_ = false;
  if (waitedAtStartUp_) {
    view_.SetPolling(false);
    view_.SetMessageLine("");
    view_.EnableControl(Control::kExecute, true);
  }
  return true;
}

std::optional<int> WindowBehaviour::AskForNewPatternDir(ConversionState& state,
                                                        MessageView& messages) {
  // The old refusal, with where the setting goes and a way to make it.
  const std::string settings_file = NativePath(JoinPath(state.settingsDir, "Patdat32.ini"));
  const std::string text =
      std::string(kNoSettingMessage) + "\n\n" +
      Tr("settings file read: \"{1}\" (its second line names the version-4 pattern-data "
         "directory)",
         {settings_file});
  if (!messages.AskWithChoice(MessageIcon::kNone, text, Tr("Select folder..."))) {
    return kExitRefused;
  }
  const std::optional<std::string> chosen = messages.ChooseFolderAtStart("");
  if (!chosen) return kExitRefused;
  try {
    WritePatternDirSetting(state.sharedFiles, state.settingsDir, "Patdat32.ini", *chosen);
  } catch (const ConversionError& error) {
    messages.ShowMessage(MessageIcon::kCritical, error.what());
    return kExitRefused;
  }
  return StartUp(state, messages);
}

// How a run ended: its outcome, or the message of the failure that ended it.
struct WindowBehaviour::RunEnd {
  RunOutcome outcome;
  std::optional<std::string> failure;
  std::string failedDataSet;  // the data set the failure came in, when it came in one
};

// What the run thread tells the window: the folder it is at, how many data sets are done, and
// at last how the run ended. The window reads it when it polls, so a search over a large tree
// does not flood the window with news.
class WindowBehaviour::RunProgress : public RunObserver {
 public:
  struct Snapshot {
    std::string folder;
    bool converting = false;  // false while the search goes on
    std::size_t done = 0;
    std::size_t found = 0;
    // The pattern-data directory another conversion is using while the run waits for it.
    std::string waitingFor;
    std::optional<RunEnd> ended;
  };

  void FolderScanned(const std::string& folder) override {
    std::lock_guard lock(mutex_);
    snapshot_.folder = folder;
    snapshot_.waitingFor.clear();
  }
  // The run waits (a stop still ends the wait); the message line says why.
  bool WaitingForPatternDir(const std::string& pattern_dir) override {
    std::lock_guard lock(mutex_);
    snapshot_.waitingFor = pattern_dir;
    return true;
  }
  // The folder shown is the data set begun last; with several jobs, those begun before it may
  // still be under way, so the bar counts the data sets finished.
  void DataSetStarting(std::size_t, std::size_t count, const std::string& data_set_dir) override {
    std::lock_guard lock(mutex_);
    snapshot_.folder = data_set_dir;
    snapshot_.converting = true;
    snapshot_.found = count;
  }
  void DataSetMarked(std::size_t, std::size_t, const std::string&) override {
    std::lock_guard lock(mutex_);
    ++snapshot_.done;
  }
  bool StopRequested() override {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  void RequestStop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  void Reset(const std::string& root) {
    std::lock_guard lock(mutex_);
    snapshot_ = Snapshot{};
    snapshot_.folder = root;
    stop_ = false;
  }
  void Finish(RunEnd end) {
    std::lock_guard lock(mutex_);
    snapshot_.ended = std::move(end);
  }
  Snapshot Read() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
  }

 private:
  mutable std::mutex mutex_;
  Snapshot snapshot_;
  bool stop_ = false;
};

WindowBehaviour::WindowBehaviour(ConversionState& state, WindowView& view, WindowSetup setup)
    : state_(state),
      view_(view),
      history_(setup.history),
      console_(setup.console),
      jobs_(setup.jobs),
      drives_(std::move(setup.drives)),
      homeFolder_(std::move(setup.homeFolder)),
      progress_(std::make_unique<RunProgress>()) {
  int current = setup.currentDrive;
  if (current >= ChooserIndex()) current = -1;
  selected_ = current;
  lastDriveIndex_ = current;
}

WindowBehaviour::~WindowBehaviour() { runThread_.StopAndJoin(); }

void WindowBehaviour::Open() {
  ShowDriveList();
  clearMessagePending_ = false;
  driveInvalid_ = false;
  startUpPending_ = true;
  if (FinishStartUp()) return;
  // Another conversion uses the pattern-data directory: the window is there all the same and
  // says so; Execute waits for the directory, Exit ends the program.
  waitedAtStartUp_ = true;
  view_.SetMessageLine(
      Tr("{1}; waiting until it is free", {PatternDirBusyMessage(state_.newPatternDir)}));
  view_.EnableControl(Control::kExecute, false);
  view_.SetPolling(true);
}

void WindowBehaviour::ShowDriveList() {
  std::vector<std::string> folders;
  folders.reserve(drives_.size());
  for (const DriveEntry& drive : drives_) folders.push_back(drive.text);
  view_.SetDriveList(folders, Tr("Select folder..."), selected_);
}

std::string WindowBehaviour::SelectedRoot() const {
  if (selected_ < 0 || static_cast<std::size_t>(selected_) >= drives_.size()) return {};
  return drives_[static_cast<std::size_t>(selected_)].root;
}

bool WindowBehaviour::DriveSelected(int index) {
  selected_ = index;
  if (IsRunning()) return false;  // the list is disabled then; the state belongs to the run
  if (index == ChooserIndex()) return true;
  lastDriveIndex_ = index;
  driveInvalid_ = !IsUsableDrive(state_.fs, SelectedRoot());
  return false;
}

void WindowBehaviour::SelectDrive(int index) {
  selected_ = index;
  lastDriveIndex_ = index;
  ShowDriveList();
  driveInvalid_ = !IsUsableDrive(state_.fs, SelectedRoot());
}

void WindowBehaviour::ChooseFolder() {
  if (IsRunning() || selected_ != ChooserIndex()) return;
  const std::string start =
      lastDriveIndex_ >= 0 ? drives_[static_cast<std::size_t>(lastDriveIndex_)].root : homeFolder_;
  const std::optional<std::string> chosen = view_.ChooseFolder(start);
  if (!chosen) {
    SelectDrive(lastDriveIndex_);  // the choice was cancelled: as before
    return;
  }
  int index = DriveIndexOf(drives_, *chosen);
  if (index < 0) {
    // The chosen folder joins the list just above the chooser's entry.
    index = ChooserIndex();
    drives_.push_back({*chosen, *chosen});
  }
  SelectDrive(index);
}

void WindowBehaviour::Execute() {
  if (IsRunning() || startUpPending_) return;
  const std::string root = SelectedRoot();
  // The drive is checked again here: it may have gone away since it was chosen.
  if (driveInvalid_ || !IsUsableDrive(state_.fs, root)) {
    driveInvalid_ = true;
    view_.ShowMessage(MessageIcon::kExclamation, kInvalidDriveMessage);
    return;
  }
  // Nothing on a read-only drive can be converted, while the shared files elsewhere could be
  // changed for it: refused before the run writes anything (the run checks it once more).
  if (IsReadOnlyDrive(state_.fs, root)) {
    view_.ShowMessage(MessageIcon::kExclamation, ReadOnlyDriveMessage(root));
    return;
  }
  history_.Use(root);
  view_.SetMessageLine(kProgressMessage);
  view_.SetBusy(true);
  // Focus leaves Execute for the background, not for Exit, where the next key meant for
  // Execute would stop the run.
  view_.FocusControl(Control::kBackground);
  view_.EnableControl(Control::kExecute, false);
  view_.EnableControl(Control::kDriveList, false);
  clearMessagePending_ = true;

  progress_->Reset(root);
  view_.ShowRunProgress(true);
  ShowProgress();
  view_.SetPolling(true);

  runThread_.Start(
      [this, root] {
        RunEnd end;
        try {
          end.outcome = ConversionRun(state_, root, *progress_, jobs_);
        } catch (const std::exception& error) {
          end.failure = error.what();
          end.failedDataSet = state_.dataSetDir;
        } catch (...) {
          end.failure = Tr("the conversion failed for an unknown reason");
          end.failedDataSet = state_.dataSetDir;
        }
        progress_->Finish(std::move(end));
      },
      [this] { progress_->RequestStop(); });
  running_ = true;
}

void WindowBehaviour::PollRun() {
  if (startUpPending_) {
    FinishStartUp();
    return;
  }
  if (!IsRunning()) return;
  ShowProgress();
  RunProgress::Snapshot snapshot = progress_->Read();
  if (snapshot.ended) RunEnded(*snapshot.ended);
}

void WindowBehaviour::ShowProgress() {
  const RunProgress::Snapshot snapshot = progress_->Read();
  if (!stopRequested_) {
    view_.SetMessageLine(
        snapshot.waitingFor.empty()
            ? std::string(kProgressMessage)
            : Tr("{1}; waiting until it is free", {PatternDirBusyMessage(snapshot.waitingFor)}));
  }
  view_.SetRunProgress({snapshot.folder, snapshot.converting, snapshot.done, snapshot.found});
}

void WindowBehaviour::RunEnded(const RunEnd& end) {
  runThread_.StopAndJoin();
  running_ = false;
  view_.SetPolling(false);
  view_.ShowRunProgress(false);
  view_.SetBusy(false);
  view_.EnableControl(Control::kExecute, true);
  view_.EnableControl(Control::kDriveList, true);
  view_.FocusControl(Control::kExecute);  // so that Enter or Space runs again

  if (end.failure) {
    // Files written up to the failure stay as they are; the program ends. The box says where
    // the run got and what the next one does, and the message line says it failed first.
    const RunProgress::Snapshot snapshot = progress_->Read();
    const std::string converted =
        Tr("Data sets converted: {1} of {2}.",
           {std::to_string(snapshot.done), std::to_string(snapshot.found)});
    view_.SetMessageLine(Tr("The conversion failed. {1}", {converted}));
    std::string text = *end.failure + "\n\n";
    if (!end.failedDataSet.empty()) {
      text += Tr("Data set: \"{1}\"", {end.failedDataSet}) + "\n";
    }
    text += converted + " " +
            Tr("The next run converts the rest; the files written up to the failure stay as "
               "they are.");
    view_.ShowMessage(MessageIcon::kCritical, text);
    exitStatus_ = kExitFailure;
    view_.EndProgram(exitStatus_);
    return;
  }
  view_.EnableControl(Control::kExit, true);
  stopRequested_ = false;
  const RunOutcome& outcome = end.outcome;
  // The program's exit status tells whether the last run was stopped before its end; what it
  // left unconverted converts at the next run.
  exitStatus_ = outcome.stopped ? kExitStopped : 0;
  const std::string stopped_text =
      Tr("Stopped. Data sets converted: {1} of {2}.",
         {std::to_string(outcome.converted), std::to_string(outcome.found)});
  if (closeRequested_) {
    if (outcome.stopped && console_ != nullptr) {
      *console_ << "v4convert: " << stopped_text << std::endl;
    }
    view_.EndProgram(exitStatus_);
    return;
  }
  view_.SetMessageLine(outcome.stopped ? stopped_text : outcome.resultText);
}

void WindowBehaviour::BackgroundMouseMove() {
  if (!clearMessagePending_) return;
  view_.SetMessageLine("");
  clearMessagePending_ = false;
}

void WindowBehaviour::Exit() {
  if (IsRunning()) {
    StopRun();  // the window stays, to say how far the run got
    return;
  }
  view_.EndProgram(exitStatus_);
}

void WindowBehaviour::Close() {
  if (IsRunning()) {
    // The window closes once the run has stopped.
    closeRequested_ = true;
    StopRun();
    return;
  }
  view_.EndProgram(exitStatus_);
}

void WindowBehaviour::StopRun() {
  if (stopRequested_) return;
  // The data set being converted is finished; the run stops before the next one.
  stopRequested_ = true;
  progress_->RequestStop();
  view_.EnableControl(Control::kExit, false);
  view_.SetMessageLine(Tr("Stopping after the data set being converted..."));
}

}  // namespace v4::window
