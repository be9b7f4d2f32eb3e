#include "app/cli/cli_run.hpp"

#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "app/cli/progress.hpp"
#include "app/cli/report.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "io/process.hpp"
#include "run/conversion_run.hpp"
#include "run/messages.hpp"
#include "run/pattern_dir_lock.hpp"
#include "run/run_report.hpp"
#include "run/settings_location.hpp"
#include "run/startup.hpp"
#include "run/undo_recorder.hpp"
#include "run/write_log.hpp"

namespace v4 {
namespace {

constexpr const char* kProgram = "v4convert-cli: ";
// Warning lines printed at most; the rest are counted, and the summary and report have all.
constexpr std::size_t kWarningLinesShown = 20;

// The texts of the command line's own lines.
std::string WarningLine(const std::string& warning) {
  return kProgram + Tr("warning: {1}", {warning});
}
std::string MoreWarningsLine(std::size_t more, bool with_report) {
  const std::string count = std::to_string(more);
  if (with_report) {
    return kProgram + TrPlural("and {1} more warning (the report lists them all)",
                               "and {1} more warnings (the report lists them all)", more, {count});
  }
  return kProgram + TrPlural("and {1} more warning (--report FILE lists them all)",
                             "and {1} more warnings (--report FILE lists them all)", more, {count});
}
// The system's own text, the same in every locale, and the path it is about.
std::string BadDriveLine(const std::string& root) {
  return std::string(kInvalidDriveMessage) + " \"" + root + "\"";
}
std::string SettingsFileLine(FileReader& fs, const std::string& settings_dir) {
  const std::string path = JoinPath(settings_dir, "Patdat32.ini");
  std::optional<std::string> existing = FindFile(fs, path);
  const std::string read =
      existing ? Tr("settings file read: \"{1}\" (its second line names the version-4 "
                    "pattern-data directory)",
                    {*existing})
               : Tr("settings file read: \"{1}\", which does not exist", {path});
  return kProgram + read + "\n" + kProgram +
         Tr("set it with --set-new-pattern-dir DIR, or write the file by hand: a first line "
            "such as \"[PATDAT]\", the directory on the second");
}
std::string DryRunCountLine(std::size_t count) {
  return kProgram + TrPlural("{1} data set would be converted", "{1} data sets would be converted",
                             count, {std::to_string(count)});
}
std::string SearchStoppedLine(int signal) {
  return kProgram + Tr("the search was stopped by {1} before its end: more data sets may be there",
                       {SignalName(signal)});
}
std::string VerboseLine(const DataSetReport& data_set) {
  const std::size_t files = data_set.files.size();
  const std::size_t names = data_set.names.size();
  return kProgram +
         Tr("converted \"{1}\": {2}, {3}, {4}",
            {data_set.folder, TrPlural("{1} file", "{1} files", files, {std::to_string(files)}),
             TrPlural("{1} name registered", "{1} names registered", names,
                      {std::to_string(names)}),
             DurationText(data_set.seconds)});
}
std::string ReportFolderLine(const std::string& report, const std::string& folder) {
  return kProgram +
         Tr("cannot write the report \"{1}\": the folder \"{2}\" does not exist", {report, folder});
}
std::string ReportIsFolderLine(const std::string& report) {
  return kProgram + Tr("cannot write the report \"{1}\": it is a folder", {report});
}
std::string ReportIsNoFileLine(const std::string& report) {
  return kProgram + Tr("cannot write the report \"{1}\": it is a symbolic link, a FIFO, a "
                       "device or a socket, not a regular file",
                       {report});
}
std::string ReportInsideDriveLine(const std::string& report, const std::string& root) {
  return kProgram + Tr("cannot write the report \"{1}\": it lies inside the folder \"{2}\" "
                       "that is converted; write it outside that folder",
                       {report, root});
}
std::string EmptyReportNameLine() { return kProgram + Tr("--report: the file name is empty"); }
// The failure that ended the run: a ConversionError says what failed, which file and why.
std::string FailureText(const std::exception& error, const ConversionState& state) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return state.dataSetDir.empty()
               ? Tr("out of memory")
               : Tr("out of memory while converting \"{1}\"", {state.dataSetDir});
  }
  return error.what();
}

// Prints the warnings the run collects as they come, up to kWarningLinesShown.
class WarningLines {
 public:
  WarningLines(const std::vector<std::string>& warnings, std::ostream& err, ProgressLine& progress,
               bool quiet)
      : warnings_(warnings), err_(err), progress_(progress), quiet_(quiet) {}

  void Flush() {
    for (; printed_ < warnings_.size(); ++printed_) {
      if (quiet_ || printed_ >= kWarningLinesShown) continue;
      progress_.Clear();
      err_ << WarningLine(warnings_[printed_]) << '\n';
    }
  }
  void Finish(bool with_report) {
    Flush();
    if (!quiet_ && warnings_.size() > kWarningLinesShown) {
      err_ << MoreWarningsLine(warnings_.size() - kWarningLinesShown, with_report) << '\n';
    }
  }

 private:
  const std::vector<std::string>& warnings_;
  std::ostream& err_;
  ProgressLine& progress_;
  bool quiet_;
  std::size_t printed_ = 0;
};

class CliObserver : public RunObserver {
 public:
  CliObserver(const ConversionState& state, ProgressLine& progress, WarningLines& warnings,
              RunReporter* reporter, std::ostream* verbose, bool wait, std::ostream& err)
      : wait_(wait),
        err_(err),
        state_(state),
        progress_(progress),
        warnings_(warnings),
        reporter_(reporter),
        verbose_(verbose),
        start_(std::chrono::steady_clock::now()) {}

  void FolderScanned(const std::string& folder) override {
    ++folders_;
    warnings_.Flush();
    progress_.Show(SearchProgressHead(folders_, state_.dataSetList.size(), SecondsSince(start_)),
                   folder, false);
  }
  // The line counts the data sets finished and names the one begun last: with several jobs,
  // those begun before it may still be under way.
  void DataSetStarting(std::size_t index, std::size_t count,
                       const std::string& data_set_dir) override {
    begun_ = true;
    if (reporter_ != nullptr) reporter_->DataSetStarting(index, data_set_dir);
    warnings_.Flush();
    progress_.Show(ConversionProgressHead(finished_, count, SecondsSince(start_)), data_set_dir,
                   true);
  }
  void DataSetPassedOver(std::size_t, std::size_t, const std::string& data_set_dir,
                         FolderClaim::State why) override {
    if (reporter_ != nullptr) {
      reporter_->DataSetPassedOver(data_set_dir, why == FolderClaim::State::kInUse
                                                     ? DataSetStatus::kInUse
                                                     : DataSetStatus::kGone);
    }
    warnings_.Flush();
  }
  void DataSetFailed(std::size_t, std::size_t, const std::string&,
                     const std::string& error) override {
    if (reporter_ != nullptr) reporter_->DataSetFailed(error);
    warnings_.Flush();
  }
  void DataSetMarked(std::size_t, std::size_t, const std::string&) override {
    ++finished_;
    if (reporter_ != nullptr) reporter_->DataSetMarked();
    warnings_.Flush();
    if (verbose_ != nullptr && reporter_ != nullptr && reporter_->LastClosed() != nullptr) {
      progress_.Clear();
      *verbose_ << VerboseLine(*reporter_->LastClosed()) << '\n';
    }
  }
  // Another conversion using the pattern-data directory: said once, then waited for; without
  // waiting the run ends with that message instead.
  bool WaitingForPatternDir(const std::string& pattern_dir) override {
    if (wait_) {
      progress_.Clear();
      err_ << kProgram << Tr("{1}; waiting until it is free", {PatternDirBusyMessage(pattern_dir)})
           << std::endl;
    }
    return wait_;
  }
  // The flag a stop signal sets; the run asks between folders and between data sets.
  bool StopRequested() override { return ReceivedStopSignal() != 0; }

  void SearchEnded(bool reached_all) override { reachedAll_ = reached_all; }

  // True once a data set has begun: the search had ended then.
  bool begun() const { return begun_; }
  // False when the search ended without reaching every folder.
  bool reachedAll() const { return reachedAll_; }

 private:
  bool wait_;
  std::ostream& err_;
  const ConversionState& state_;
  ProgressLine& progress_;
  WarningLines& warnings_;
  RunReporter* reporter_;
  std::ostream* verbose_;
  std::chrono::steady_clock::time_point start_;
  std::size_t folders_ = 0;
  std::size_t finished_ = 0;
  bool begun_ = false;
  bool reachedAll_ = true;
};

struct Paths {
  std::string settingsDir;
  std::string root;
  std::string report;
};

// Whether the run may go on after start-up and the drive check, or why it is refused.
enum class Readiness { kReady, kNoSetting, kNoPatternFolder, kBadDrive, kReadOnlyDrive };

// Every refusal is found before start-up holds the pattern-data directory or settles its
// shared files: a refused run writes nothing there, nor on the drive.
Readiness CheckReady(ConversionState& state, RunObserver& observer, StartupWrites writes,
                     const std::string& root) {
  switch (ReadNewPatternDir(state)) {
    case StartupResult::kNoNewPatternDir:
      return Readiness::kNoSetting;
    case StartupResult::kNoNewPatternFolder:
      return Readiness::kNoPatternFolder;
    case StartupResult::kReady:
      break;
  }
  if (!IsUsableDrive(state.fs, root)) return Readiness::kBadDrive;
  if (IsReadOnlyDrive(state.fs, root)) return Readiness::kReadOnlyDrive;
  LoadReferenceTables(state, observer, writes);
  return Readiness::kReady;
}

// Prints the refusal; gives its text for the report.
std::string PrintRefusal(Readiness readiness, ConversionState& state, const Paths& paths,
                         std::ostream& err) {
  switch (readiness) {
    case Readiness::kNoSetting:
      err << kNoSettingMessage << '\n' << SettingsFileLine(state.fs, state.settingsDir) << '\n';
      return kNoSettingMessage;
    case Readiness::kNoPatternFolder: {
      const std::string text = NoNewPatternFolderMessage(state.fs, NewPatternFolder(state));
      err << kProgram << text << '\n' << SettingsFileLine(state.fs, state.settingsDir) << '\n';
      return text;
    }
    case Readiness::kReadOnlyDrive: {
      const std::string text = ReadOnlyDriveMessage(paths.root);
      err << kProgram << text << '\n';
      return text;
    }
    case Readiness::kBadDrive:
    case Readiness::kReady:
      break;
  }
  err << BadDriveLine(paths.root) << '\n';
  return BadDriveLine(paths.root);
}

int DryRun(const CliOptions& options, const Paths& paths, std::ostream& out, std::ostream& err) {
  // Every change is refused underneath, so that nothing the dry run does can write.
  ReadOnlyFileSystem files(SystemFileSystem());
  ConversionState state(files);
  state.settingsDir = paths.settingsDir;
  ProgressLine progress(err, !options.quiet && StandardErrorIsTerminal());
  WarningLines warnings(state.warnings, err, progress, options.quiet);
  CliObserver observer(state, progress, warnings, nullptr, nullptr, !options.noWait, err);
  try {
    Readiness readiness = CheckReady(state, observer, StartupWrites::kNone, paths.root);
    warnings.Flush();
    if (readiness != Readiness::kReady) {
      PrintRefusal(readiness, state, paths, err);
      return kExitRefused;
    }
    const bool complete = !ScanDataSets(state, paths.root, observer).stopped;
    progress.Clear();
    for (const std::string& entry : state.dataSetList) {
      out << entry.substr(0, entry.size() - 1) << '\n';
    }
    out.flush();
    warnings.Finish(false);
    err << DryRunCountLine(state.dataSetList.size()) << '\n';
    const int signal = ReceivedStopSignal();
    if (!complete) err << SearchStoppedLine(signal) << '\n';
    return signal != 0 ? InterruptedExitStatus(signal) : kExitDone;
  } catch (const std::exception& error) {
    progress.Clear();
    warnings.Flush();
    err << kProgram << FailureText(error, state) << '\n';
    return kExitFailed;
  }
}

int Run(const CliOptions& options, const Paths& paths, std::ostream& out, std::ostream& err) {
  // The run's changes are kept to be taken back, below what the report notes.
  UndoRecorder undo(SystemFileSystem());
  WriteLog files(undo);
  ConversionState state(files);
  state.undoSink = &undo;
  state.settingsDir = paths.settingsDir;
  // The report goes to the file as the data sets are closed, written where the run does not
  // note it: it is none of the run's files.
  std::optional<ReportFile> report;
  if (!paths.report.empty()) {
    report.emplace(SystemFileSystem(), paths.report);
    // A report that cannot be begun is known before anything else is written.
    try {
      report->Open();
    } catch (const ConversionError& failure) {
      err << kProgram << failure.what() << '\n';
      return kExitRefused;
    }
  }
  std::optional<JsonReport> json;
  if (report) json.emplace(*report);
  RunReporter reporter(state, files, paths.root, json ? &*json : nullptr);
  reporter.SetUndoRecorder(&undo);
  state.registrationSink = &reporter;
  ProgressLine progress(err, !options.quiet && StandardErrorIsTerminal());
  WarningLines warnings(state.warnings, err, progress, options.quiet);
  CliObserver observer(state, progress, warnings, &reporter, options.verbose ? &err : nullptr,
                       !options.noWait, err);

  RunStatus status = RunStatus::kDone;
  int exit_status = kExitDone;
  int signal = 0;
  std::string error;
  bool search_complete = true;
  std::string result_text;
  try {
    Readiness readiness = CheckReady(state, observer, StartupWrites::kAllowed, paths.root);
    warnings.Flush();
    if (readiness != Readiness::kReady) {
      error = PrintRefusal(readiness, state, paths, err);
      status = RunStatus::kRefused;
      exit_status = kExitRefused;
      search_complete = false;
    } else {
      RunOutcome outcome =
          ConversionRun(state, paths.root, observer, options.jobs, options.keepGoing);
      search_complete = outcome.searchComplete;
      result_text = outcome.resultText;
      if (outcome.failed > 0) {
        status = RunStatus::kDoneWithFailures;
        exit_status = kExitFailed;
      }
      // A stop asked for during the last data set finds nothing left to stop, but the run was
      // interrupted all the same.
      signal = ReceivedStopSignal();
      if (signal != 0) {
        status = RunStatus::kInterrupted;
        exit_status = InterruptedExitStatus(signal);
      }
    }
  } catch (const std::exception& failure) {
    // A ConversionError, or a failure of the system itself (memory, the code page tables):
    // either way one line, and the files written up to then stay.
    progress.Clear();
    warnings.Flush();
    error = FailureText(failure, state);
    err << kProgram << error << '\n';
    status = RunStatus::kFailed;
    exit_status = kExitFailed;
    search_complete = observer.begun() && observer.reachedAll();
  }
  progress.Clear();
  warnings.Finish(!paths.report.empty());
  RunReport run =
      reporter.Finish(status, exit_status, signal, error, search_complete, observer.reachedAll());

  std::string report_written;
  if (report) {
    try {
      report->Commit();
      report_written = paths.report;
    } catch (const ConversionError& failure) {
      err << kProgram << failure.what() << '\n';
      if (exit_status == kExitDone) exit_status = kExitFailed;
      // A report that could not take its name is where the summary says.
      report_written = report->KeptAt();
    }
  }
  if (status != RunStatus::kRefused) err << SummaryText(run, report_written);
  if (status == RunStatus::kDone) out << result_text << '\n';
  return exit_status;
}

std::string WithSeparator(std::string path) {
  if (path.empty() || !IsPathSeparator(path.back())) path += kPathSeparator;
  return path;
}

// Whether the folder `folder` is `root` or lies anywhere below it. Each folder's parent is the
// one the system gives (".."), so that a link on the way, or another spelling of the path,
// does not hide it; a file system without stamps is compared by the names alone.
bool LiesInside(FileSystem& fs, const std::string& folder, const std::string& root) {
  const std::optional<FileStamp> top = fs.StampOf(root);
  if (!top || (top->device == 0 && top->inode == 0)) {
    const std::string prefix = WithSeparator(root);
    return WithSeparator(folder).compare(0, prefix.size(), prefix) == 0;
  }
  auto same = [](const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode;
  };
  std::string at = folder;
  std::optional<FileStamp> here = fs.StampOf(at);
  // Deep enough for any real tree; the walk ends at the top folder, which is its own parent.
  for (int depth = 0; here && depth < 512; ++depth) {
    if (same(*here, *top)) return true;
    at = JoinPath(at, "..");
    std::optional<FileStamp> parent = fs.StampOf(at);
    if (!parent || same(*parent, *here)) return false;
    here = parent;
  }
  return false;
}

// What holds `path` when it is no regular file: a folder, or something else (a link, a FIFO,
// a device, a socket); nothing when it is a regular file or not there.
std::optional<EntryKind> NotAFile(FileSystem& fs, const std::string& path) {
  const PathParts parts = SplitPath(path);
  for (const DirectoryEntry& entry : fs.ListMatching(parts.directory, parts.name)) {
    if (entry.name == parts.name && entry.kind != EntryKind::kFile) return entry.kind;
  }
  return std::nullopt;
}

// Why the report at `report` (a full path) is refused before the run; nothing when it is not.
// Its name and that of its temporary file must be free for a regular file, and neither may lie
// in the drive's tree, where the run changes the user's data.
std::optional<std::string> ReportRefusal(FileSystem& fs, const std::string& report,
                                         const std::string& root) {
  try {
    const PathParts parts = SplitPath(report);
    const std::string& folder = parts.directory;
    if (parts.name.empty() || fs.IsDirectory(report)) return ReportIsFolderLine(report);
    for (const std::string& path : {report, report + ".partial"}) {
      if (std::optional<EntryKind> kind = NotAFile(fs, path)) {
        return *kind == EntryKind::kDirectory ? ReportIsFolderLine(path) : ReportIsNoFileLine(path);
      }
    }
    if (!fs.IsDirectory(folder.empty() ? "/" : folder)) return ReportFolderLine(report, folder);
    if (!root.empty() && fs.IsDirectory(root) && LiesInside(fs, folder, root)) {
      return ReportInsideDriveLine(report, root);
    }
  } catch (const ConversionError& failure) {
    return std::string(kProgram) + failure.what();
  }
  return std::nullopt;
}

}  // namespace

int InterruptedExitStatus(int signal) { return 128 + signal; }

int RunCommandLine(const CliOptions& options, std::ostream& out, std::ostream& err) {
  Paths paths;
  FileSystem& fs = SystemFileSystem();
  if (options.settingsDir.empty()) {
    paths.settingsDir = DefaultSettingsDirectory();
    // As the window does: the folder is made, so that the settings read leaves an empty
    // "Patdat32.ini" where the user is to fill it in. Not in a dry run, which changes nothing.
    if (!options.dryRun) {
      try {
        if (!fs.IsDirectory(paths.settingsDir)) fs.CreateDirectories(paths.settingsDir);
      } catch (const ConversionError&) {
        // Left to the settings read, which then finds no setting.
      }
    }
  } else {
    paths.settingsDir = AbsolutePath(options.settingsDir);
  }
  // Full paths, so that every line and the report name each file in full.
  paths.root = options.root.empty() ? options.root : AbsolutePath(options.root);
  if (options.reportGiven) {
    if (options.reportPath.empty()) {
      err << EmptyReportNameLine() << '\n';
      return kExitRefused;
    }
    paths.report = AbsolutePath(options.reportPath);
    if (std::optional<std::string> refusal = ReportRefusal(fs, paths.report, paths.root)) {
      err << *refusal << '\n';
      return kExitRefused;
    }
  }
  return options.dryRun ? DryRun(options, paths, out, err) : Run(options, paths, out, err);
}

}  // namespace v4
