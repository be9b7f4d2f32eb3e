/*
 * Lists the kept runs or takes one back, and turns the result into lines of text and an exit
 * status. Both ways first need the pattern-data directory read into the shared ConversionState; a
 * missing setting or folder ends the command as refused. UndoKeptRun does the undo itself, asking
 * UndoObserver whether to wait for a busy directory. Its outcome is then printed file by file and
 * summed up in one closing line.
 */
#include "app/cli/cli_undo.hpp"

#include <exception>

#include "app/cli/cli_run.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "io/process.hpp"
#include "run/messages.hpp"
#include "run/pattern_dir_lock.hpp"
#include "run/settings_location.hpp"
#include "run/startup.hpp"
#include "run/undo.hpp"

namespace v4 {
namespace {

constexpr const char* kProgram = "v4convert-cli: ";

// Said once when another conversion has the pattern-data directory; waited for unless
// --no-wait.
class UndoObserver final : public RunObserver {
 public:
  // Keeps a reference to the stream, which must outlive the observer.
  UndoObserver(bool wait, std::ostream& err) : wait_(wait), err_(err) {}
  // The result tells the caller whether to wait. The message is flushed at once because the wait
  // may be long; with --no-wait nothing is printed here.
  bool WaitingForPatternDir(const std::string& pattern_dir) override {
    if (wait_) {
      err_ << kProgram << Tr("{1}; waiting until it is free", {PatternDirBusyMessage(pattern_dir)})
           << std::endl;
    }
    return wait_;
  }

 private:
  bool wait_;
  std::ostream& err_;
};

// The two marks are independent, so a line can carry both.
std::string RunLine(const KeptRunSummary& run) {
  std::string line =
      run.id + "  " + run.time + "  " + run.root + "  " +
      Tr("{1} created, {2} replaced, {3} removed",
         {std::to_string(run.created), std::to_string(run.replaced), std::to_string(run.removed)});
  if (!run.complete) line += "  " + Tr("(cut short)");
  if (run.undoBegun) line += "  " + Tr("(its undo was cut short: --undo finishes it)");
  return line;
}

// `dry_run` changes the wording only. A file left as it is gives an empty text, because
// RunUndoCommand words that case itself as a warning.
std::string ActionLine(const UndoAction& action, bool dry_run) {
  switch (action.kind) {
    case UndoAction::Kind::kRemove:
      return dry_run ? Tr("would delete \"{1}\"", {action.path})
                     : Tr("deleted \"{1}\"", {action.path});
    case UndoAction::Kind::kPutBack:
      return dry_run ? Tr("would put back \"{1}\"", {action.path})
                     : Tr("put back \"{1}\"", {action.path});
    case UndoAction::Kind::kLeave:
      break;
  }
  return "";
}

}  // namespace

int RunUndoCommand(const UndoCommand& command, std::ostream& out, std::ostream& err) {
  ConversionState state(SystemFileSystem());
  // Must be set before ReadNewPatternDir, which gets nothing but the state to find the settings
  // by.
  state.settingsDir = command.settingsDir.empty() ? DefaultSettingsDirectory()
                                                  : NativePath(AbsolutePath(command.settingsDir));
  try {
    switch (ReadNewPatternDir(state)) {
      case StartupResult::kNoNewPatternDir:
        err << kNoSettingMessage << '\n'
            << kProgram
            << Tr("settings file read: \"{1}\"", {JoinPath(state.settingsDir, "Patdat32.ini")})
            << '\n';
        return kExitRefused;
      case StartupResult::kNoNewPatternFolder:
        err << kProgram << NoNewPatternFolderMessage(state.fs, NewPatternFolder(state)) << '\n';
        return kExitRefused;
      case StartupResult::kReady:
        break;
    }
    // Listing returns before an observer or request is made, so the run, force, dryRun and noWait
    // members have no effect on it.
    if (command.list) {
      for (const KeptRunSummary& run : ListKeptRuns(state)) out << RunLine(run) << '\n';
      return kExitDone;
    }
    UndoObserver observer(!command.noWait, err);
    UndoRequest request;
    request.run = command.run;
    request.force = command.force;
    request.dryRun = command.dryRun;
    // The actions are printed only after this call returns; if it throws, no file lines or counts
    // appear.
    const UndoOutcome outcome = UndoKeptRun(state, observer, request);
    std::size_t deleted = 0;
    std::size_t put_back = 0;
    std::size_t left = 0;
    for (const UndoAction& action : outcome.actions) {
      if (action.kind == UndoAction::Kind::kLeave) {
        ++left;
        err << kProgram
            << Tr("warning: {1}", {Tr("\"{1}\" was changed after run {2}; it is left as it is",
                                      {action.path, outcome.runId})})
            << '\n';
        // Skips the count below, which takes whatever is not a removal as put back.
        continue;
      }
      ++(action.kind == UndoAction::Kind::kRemove ? deleted : put_back);
      out << ActionLine(action, command.dryRun) << '\n';
    }
    const std::string counts =
        Tr("{1} deleted, {2} put back, {3} left as they are",
           {std::to_string(deleted), std::to_string(put_back), std::to_string(left)});
    err << kProgram
        << (command.dryRun    ? Tr("run {1} would be taken back: {2}", {outcome.runId, counts})
            : outcome.resumed ? Tr("run {1} taken back, its undo cut short before finished: {2}",
                                   {outcome.runId, counts})
                              : Tr("run {1} taken back: {2}", {outcome.runId, counts}))
        << '\n';
    return kExitDone;
  } catch (const UndoRefused& refusal) {
    // This handler stands ahead of the general one so that a refusal keeps an exit status apart
    // from a failure.
    err << kProgram << refusal.what() << '\n';
    return kExitRefused;
  } catch (const std::exception& failure) {
    err << kProgram << failure.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace v4
