#include "run/undo.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "pattern/recovery.hpp"
#include "run/pattern_dir_lock.hpp"
#include "run/startup.hpp"
#include "run/undo_recorder.hpp"

namespace v4 {
namespace {

constexpr const char* kProgressHeader = "v4convert undo";
// The temporary beside a file whose bytes are put back whole.
constexpr const char* kPutBackSuffix = ".V4UNDO";

const char* KindWord(UndoAction::Kind kind) {
  switch (kind) {
    case UndoAction::Kind::kRemove:
      return "remove";
    case UndoAction::Kind::kPutBack:
      return "put-back";
    case UndoAction::Kind::kLeave:
      break;
  }
  return "leave";
}

// The undo's own progress, as "UNDO.TXT" keeps it: the plan, made before the first change,
// then a line for each step done.
struct Progress {
  bool begun = false;
  std::vector<std::pair<std::size_t, UndoAction::Kind>> plan;  // file number, what to do
  std::set<std::size_t> done;
};

Progress ReadProgress(FileSystem& fs, const std::string& folder) {
  Progress progress;
  const std::string path = folder + kUndoProgressFileName;
  if (!fs.FileSize(path)) return progress;
  std::string bytes;
  {
    std::unique_ptr<InputFile> file = fs.OpenRead(path);
    bytes = ReadRest(*file);
  }
  std::vector<std::pair<std::size_t, UndoAction::Kind>> plan;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) break;  // cut short: that step is done again
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
    const std::size_t tab = line.find('\t');
    const std::string word = line.substr(0, tab);
    const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
    if (word == "begun") {
      progress.begun = true;
      progress.plan = plan;
    } else if (word == "done" && !rest.empty()) {
      progress.done.insert(static_cast<std::size_t>(std::stoull(rest)));
    } else if (word == "plan") {
      const std::size_t second = rest.find('\t');
      if (second == std::string::npos) continue;
      const std::string what = rest.substr(second + 1);
      UndoAction::Kind kind = what == "remove"     ? UndoAction::Kind::kRemove
                              : what == "put-back" ? UndoAction::Kind::kPutBack
                                                   : UndoAction::Kind::kLeave;
      plan.emplace_back(static_cast<std::size_t>(std::stoull(rest.substr(0, second))), kind);
    }
  }
  return progress;
}

// True when `path` lies below the drive the run converted; else it is one of the shared files
// of the pattern-data directories.
bool OnDrive(const std::string& path, const std::string& root) {
  std::string prefix = root;
  if (prefix.empty() || !IsPathSeparator(prefix.back())) prefix += kPathSeparator;
  return path.compare(0, prefix.size(), prefix) == 0;
}

// Whether the file is as the run left it: same size and content hash, or gone as the run left
// it. A run cut short noted nothing: a file of the drive is then taken as it stands, while a
// shared file cannot be told (false).
bool AsTheRunLeftIt(FileSystem& fs, const KeptFile& file, bool shared) {
  if (!file.afterKnown) return !shared;
  const std::optional<std::int64_t> size = fs.FileSize(file.path);
  if (!file.afterExists) return !size;
  return size && *size == file.afterSize && FileContentHash(fs, file.path) == file.afterHash;
}

// Whether the bytes before those the copy holds are still as they were when it was made.
bool HeadAsItWas(FileSystem& fs, const std::string& path, const KeptCopy& copy) {
  if (!fs.FileSize(path)) return false;
  std::unique_ptr<InputFile> file = fs.OpenRead(path);
  const std::string bytes = ReadRest(*file);
  if (static_cast<std::int64_t>(bytes.size()) < copy.from) return false;
  return ContentHash(std::string_view(bytes).substr(0, static_cast<std::size_t>(copy.from))) ==
         copy.headHash;
}

void PutBack(FileSystem& fs, const std::string& folder, const KeptFile& file) {
  const KeptCopy copy = ReadKeptCopy(fs, folder + std::to_string(file.number) + ".OLD");
  if (copy.from > 0) {
    // The run changed nothing before `from`: only what follows is written again.
    std::unique_ptr<OutputFile> out = fs.OpenWriteKeeping(file.path, copy.from);
    out->Write(copy.bytes);
    out->Sync();
    out->Close();
    return;
  }
  const std::string temporary = file.path + kPutBackSuffix;
  {
    std::unique_ptr<OutputFile> out = fs.OpenWrite(temporary, WriteMode::kTruncate);
    out->Write(copy.bytes);
    out->Sync();
    out->Close();
  }
  fs.Rename(temporary, file.path);
  fs.SyncDirectory(SplitPath(file.path).directory);
}

std::string ResolveRun(FileSystem& fs, const std::string& pattern, const std::string& wanted) {
  const std::vector<std::string> ids = KeptRunIds(fs, pattern);
  const std::string runs = JoinPath(pattern, kUndoFolderName);
  if (wanted == "last") {
    if (ids.empty()) {
      throw UndoRefused(Tr("no run is kept in \"{1}\": there is nothing to take back", {runs}));
    }
    return ids.back();
  }
  if (std::find(ids.begin(), ids.end(), wanted) != ids.end()) return wanted;
  throw UndoRefused(
      Tr("no run \"{1}\" is kept in \"{2}\" (--list-runs lists those that are)", {wanted, runs}));
}

}  // namespace

std::vector<KeptRunSummary> ListKeptRuns(ConversionState& state) {
  FileSystem& fs = state.readAhead;
  const std::string pattern = NewPatternFolder(state);
  std::vector<KeptRunSummary> runs;
  for (const std::string& id : KeptRunIds(fs, pattern)) {
    const std::string folder = KeptRunFolder(pattern, id);
    const KeptRunRecord record = ReadRunRecord(fs, folder);
    KeptRunSummary run;
    run.id = id;
    run.time = record.time;
    run.root = record.root;
    run.complete = record.complete;
    run.undoBegun = ReadProgress(fs, folder).begun;
    for (const KeptFile& file : record.files) {
      const bool there = !file.afterKnown || file.afterExists;
      if (!file.existed && there && file.afterKnown) ++run.created;
      if (file.existed && there) ++run.replaced;
      if (file.existed && !there) ++run.removed;
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

UndoOutcome UndoKeptRun(ConversionState& state, RunObserver& observer, const UndoRequest& request) {
  // An undo is no step of a run: it changes the drive and the pattern-data directory as the
  // run's record says, through the state's file system below the views (between runs every
  // call goes straight through).
  FileSystem& fs = state.readAhead;
  const std::string pattern = NewPatternFolder(state);
  PatternDirRelease release(state);
  if (!request.dryRun) {
    LockPatternDir(state, observer, false);
    // A unit of the shared files cut short is finished first: the files are then as the run
    // that made it left them.
    RecoverSharedFiles(state);
  }
  UndoOutcome outcome;
  outcome.runId = ResolveRun(fs, pattern, request.run);
  const std::string folder = KeptRunFolder(pattern, outcome.runId);
  const KeptRunRecord record = ReadRunRecord(fs, folder);
  std::map<std::size_t, const KeptFile*> by_number;
  for (const KeptFile& file : record.files) by_number[file.number] = &file;

  Progress progress = ReadProgress(fs, folder);
  // Without its drive every file of the drive would look changed and be left for good.
  if (!progress.begun && !request.force && !fs.IsDirectory(record.root)) {
    throw UndoRefused(
        Tr("the drive \"{1}\" of run {2} is not there: nothing was taken back; "
           "take the run back once the drive is there again",
           {record.root, outcome.runId}));
  }
  if (progress.begun) {
    outcome.resumed = true;
  } else {
    progress.plan.clear();
    std::vector<std::string> changed_shared;
    // The last change first: a file the run replaced and then removed, or the other way
    // round, is one entry anyway, but the order keeps the undo the run's mirror.
    for (auto file = record.files.rbegin(); file != record.files.rend(); ++file) {
      const bool shared = !OnDrive(file->path, record.root);
      if (!file->existed && file->afterKnown && !file->afterExists) continue;  // a temporary
      if (!file->existed && !fs.FileSize(file->path)) continue;  // nothing left to remove
      UndoAction::Kind kind =
          file->existed ? UndoAction::Kind::kPutBack : UndoAction::Kind::kRemove;
      if (!AsTheRunLeftIt(fs, *file, shared)) {
        if (shared && !request.force) changed_shared.push_back(file->path);
        if (!shared) kind = UndoAction::Kind::kLeave;
      }
      // Every copy is read before anything changes: one that cannot be read refuses the undo.
      if (kind == UndoAction::Kind::kPutBack) {
        const KeptCopy copy = ReadKeptCopy(fs, folder + std::to_string(file->number) + ".OLD");
        // A copy of the bytes from `from` on puts the file back only where those before are
        // still as they were, also with --force.
        if (copy.from > 0 && !HeadAsItWas(fs, file->path, copy)) {
          throw UndoRefused(
              Tr("\"{1}\" cannot be put back as it was before run {2}: its first "
                 "{3} bytes, which the run did not change, have changed since; "
                 "nothing was taken back",
                 {file->path, outcome.runId, std::to_string(copy.from)}));
        }
      }
      progress.plan.emplace_back(file->number, kind);
    }
    if (!changed_shared.empty()) {
      // The first is named; --force puts back every one of them.
      throw UndoRefused(
          Tr("\"{1}\" is no longer as run {2} left it (a later run or someone else changed it): "
             "nothing was taken back; --force puts it back all the same",
             {changed_shared.front(), outcome.runId}));
    }
  }
  for (const auto& [number, kind] : progress.plan) {
    if (by_number.count(number) == 0) continue;
    outcome.actions.push_back({kind, by_number[number]->path});
  }
  if (request.dryRun) return outcome;

  const std::string progress_path = folder + kUndoProgressFileName;
  if (!progress.begun) {
    // The plan is durable before the first change: an undo cut short goes on with it.
    std::string text = std::string(kProgressHeader) + "\n";
    for (const auto& [number, kind] : progress.plan) {
      text += "plan\t" + std::to_string(number) + "\t" + KindWord(kind) + "\n";
    }
    text += "begun\n";
    const std::string temporary = progress_path + ".TMP";
    {
      std::unique_ptr<OutputFile> out = fs.OpenWrite(temporary, WriteMode::kTruncate);
      out->Write(text);
      out->Sync();
      out->Close();
    }
    fs.Rename(temporary, progress_path);
    fs.SyncDirectory(folder);
  }
  std::unique_ptr<OutputFile> steps = fs.OpenWrite(progress_path, WriteMode::kAppend);
  for (const auto& [number, kind] : progress.plan) {
    if (progress.done.count(number) != 0 || by_number.count(number) == 0) continue;
    const KeptFile& file = *by_number[number];
    // Each step may be done again: a deletion of what is gone, bytes written again.
    if (kind == UndoAction::Kind::kRemove) fs.Remove(file.path);
    if (kind == UndoAction::Kind::kPutBack) PutBack(fs, folder, file);
    steps->Write("done\t" + std::to_string(number) + "\n");
  }
  // Every deletion and name put back is durable before the run's folder goes.
  if (fs.IsDirectory(record.root)) fs.SyncFileSystemOf(record.root);
  fs.SyncFileSystemOf(pattern);
  steps->Write("undone\n");
  steps->Sync();
  steps->Close();
  steps.reset();
  RemoveKeptRun(fs, folder);
  return outcome;
}

}  // namespace v4
