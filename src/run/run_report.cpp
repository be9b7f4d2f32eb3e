/*
 * Builds the report of a run from the write log and from the events it is told. Each data set
 * begun gets an entry at the back of a queue and is closed at the front, so several may be open at
 * once and must end in the order they began. Logged changes go to the open data set they name,
 * otherwise to the run's other files. Closing an entry adds it to the totals and hands it to the
 * sink, if there is one. Finish comes last: it closes what is still open, adds the data sets not
 * reached and completes the totals.
 */
#include "run/run_report.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "io/process.hpp"
#include "pattern/recovery.hpp"
#include "run/undo_recorder.hpp"

namespace v4 {

namespace {

// A data set's folder is told with its trailing separator; a file's folder without it.
std::string WithoutSeparator(std::string folder) {
  while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.pop_back();
  // A folder of one character, such as "/", keeps its separator. The native form lets callers
  // compare two folders as plain strings.
  return NativePath(folder);
}

}  // namespace

RunReporter::RunReporter(ConversionState& state, WriteLog& files, std::string root,
                         ReportSink* sink)
    : state_(state), files_(files), sink_(sink), runStart_(std::chrono::steady_clock::now()) {
  report_.root = std::move(root);
}

// True for a logged change that must not be listed from the log: a path SharedFileChanged has
// already told, or a journal file in the pattern directory. A file with a journal's name in
// another folder is still listed. The "x" only serves to get the directory's path.
bool RunReporter::ToldOtherwise(const std::string& path) const {
  if (toldShared_.count(path) != 0) return true;
  const PathParts parts = SplitPath(path);
  if (!EqualsIgnoringAsciiCase(parts.name, kJournalName) &&
      !EqualsIgnoringAsciiCase(parts.name, kJournalTemporaryName)) {
    return false;
  }
  return WithoutSeparator(parts.directory) ==
         WithoutSeparator(SplitPath(state_.NewPatternFile("x")).directory);
}

// Null when the change names no data set or one that is not open.
RunReporter::UnderWay* RunReporter::UnderWayAt(std::optional<std::size_t> index) {
  if (!index) return nullptr;
  auto found = underWayByIndex_.find(*index);
  return found != underWayByIndex_.end() ? found->second : nullptr;
}

// Has to run before a data set closes: afterwards its index is no longer found, and its changes
// would go to the run's other files.
void RunReporter::TakeChanges() {
  for (const FileChange& change : files_.TakeChanges()) {
    if (ToldOtherwise(change.path)) continue;
    if (UnderWay* data_set = UnderWayAt(change.dataSet)) {
      data_set->written.Apply(change);
    } else {
      other_.Apply(change);
    }
  }
}

void RunReporter::TakeOtherFiles() {
  for (const std::string& path : other_.paths()) {
    WrittenFile file = Examined(path);
    sharedFiles_.insert(file.path);
    report_.otherFiles.push_back(std::move(file));
  }
  other_ = WrittenFiles();
}

WrittenFile RunReporter::Examined(const std::string& path) {
  std::optional<std::int64_t> size;
  if (sink_ != nullptr) {
    try {
      size = files_.FileSize(path);
    } catch (const ConversionError&) {
      // Written but not to be examined now: listed without a size.
    }
  }
  std::optional<bool> created;
  // Left empty, not false, without an undo recorder: whether the run created the file is then not
  // known.
  if (undo_ != nullptr) created = undo_->CreatedByRun(path);
  // The pattern-data directories may be set relative to the working folder.
  return {AbsolutePath(path), size, created};
}

void RunReporter::DataSetStarting(std::size_t index, const std::string& data_set_dir) {
  TakeChanges();
  // What was written before the first data set (start-up) belongs to no data set.
  TakeOtherFiles();
  // The data set begun before is past its shared files: their sizes are those after it.
  if (sink_ != nullptr && !underWay_.empty()) {
    // Noted now because the next data set may change the same files before this one closes. If a
    // list has 900 bytes here and grows to 950 under the next data set, this one still reports
    // 900.
    UnderWay& previous = underWay_.back();
    for (const std::string& path : previous.written.paths()) {
      if (SplitPath(path).directory != previous.report.folder && toldShared_.count(path) == 0) {
        previous.sharedSizes[path] = Examined(path).size;
      }
    }
  }
  // Counts data sets begun or passed over, so it is also the index in the scan's list of the first
  // one not reached, where Finish goes on.
  ++reached_;
  UnderWay data_set;
  data_set.index = index;
  data_set.report.folder = data_set_dir;
  if (!data_set.report.folder.empty() && data_set.report.folder.back() == '/') {
    data_set.report.folder.pop_back();
  }
  data_set.folder = WithoutSeparator(data_set.report.folder);
  data_set.warningsAtStart = state_.warnings.size();
  data_set.start = std::chrono::steady_clock::now();
  underWay_.push_back(std::move(data_set));
  // The map holds the element's address, so the element must stay in place until Close removes
  // both.
  underWayByIndex_[index] = &underWay_.back();
}

// Counted at once without entering the queue, so the sink may get it before data sets that began
// earlier and are still open.
void RunReporter::DataSetPassedOver(const std::string& data_set_dir, DataSetStatus status) {
  ++reached_;
  DataSetReport data_set;
  data_set.folder = data_set_dir;
  if (!data_set.folder.empty() && IsPathSeparator(data_set.folder.back())) {
    data_set.folder.pop_back();
  }
  data_set.status = status;
  // Its warning, the last of the run's so far.
  if (!state_.warnings.empty()) data_set.warnings.push_back(state_.warnings.back());
  Count(data_set, 0);
}

// Takes no index: the data set meant is the oldest one open, which holds because data sets are
// marked or failed in scan order.
void RunReporter::DataSetMarked() {
  TakeChanges();
  Close(DataSetStatus::kConverted, "");
}

void RunReporter::DataSetFailed(const std::string& error) {
  TakeChanges();
  if (underWay_.empty()) return;
  // Copied before Close, which moves the entry's report away and removes it.
  report_.failuresGonePast.push_back({underWay_.front().report.folder, error});
  Close(DataSetStatus::kFailed, error);
}

void RunReporter::NameRegistered(std::optional<std::size_t> data_set,
                                 const NameRegistration& registration) {
  if (UnderWay* own = UnderWayAt(data_set)) own->report.names.push_back(registration);
}

void RunReporter::SharedFileChanged(std::optional<std::size_t> data_set, const std::string& path,
                                    std::int64_t size) {
  const std::string native = NativePath(path);
  // From here on the log's own entries for this path are ignored, even when no open data set
  // matches.
  toldShared_.insert(native);
  UnderWay* own = UnderWayAt(data_set);
  if (own == nullptr) return;
  own->written.Apply({native, true, data_set});
  // A later call for the same file overwrites the size, so the report shows the one after the data
  // set's last change.
  if (sink_ != nullptr) own->sharedSizes[native] = size;
}

// Does nothing when no data set is open, which lets Finish call it unconditionally.
void RunReporter::Close(DataSetStatus status, const std::string& error) {
  if (underWay_.empty()) return;
  UnderWay& open = underWay_.front();
  DataSetReport& data_set = open.report;
  data_set.status = status;
  data_set.error = error;
  const std::string& own_folder = open.folder;
  std::set<std::string> own_files;
  for (const std::string& path : open.written.paths()) {
    // Looked up by the path as logged, since Examined gives back the absolute one.
    auto shared = open.sharedSizes.find(path);
    WrittenFile file = Examined(path);
    if (shared != open.sharedSizes.end()) file.size = shared->second;
    if (WithoutSeparator(SplitPath(path).directory) == own_folder) {
      own_files.insert(file.path);
    } else {
      sharedFiles_.insert(file.path);
    }
    data_set.files.push_back(std::move(file));
  }
  // With 4 warnings at the start and 6 now, the data set gets the fifth and sixth.
  data_set.warnings.assign(
      state_.warnings.begin() + static_cast<std::ptrdiff_t>(open.warningsAtStart),
      state_.warnings.end());
  data_set.seconds = SecondsSince(open.start);
  // Before the move below, which empties the report the sink is given here.
  Count(data_set, own_files.size());
  lastClosed_ = std::move(data_set);
  underWayByIndex_.erase(open.index);
  underWay_.pop_front();
}

void RunReporter::Count(const DataSetReport& data_set, std::size_t own_files) {
  ++closed_;
  ownFiles_ += own_files;
  switch (data_set.status) {
    case DataSetStatus::kConverted:
      ++report_.converted;
      break;
    case DataSetStatus::kFailed:
      ++report_.failed;
      break;
    case DataSetStatus::kUnfinished:
      ++report_.unfinished;
      break;
    case DataSetStatus::kInUse:
      ++report_.inUse;
      break;
    case DataSetStatus::kGone:
      ++report_.gone;
      break;
    case DataSetStatus::kNotBegun:
      break;
  }
  report_.namesRegistered += data_set.names.size();
  for (const NameRegistration& name : data_set.names) {
    report_.patternsAdded += name.patternAdded ? 1 : 0;
  }
  if (sink_ != nullptr) sink_->DataSetClosed(data_set);
}

RunReport RunReporter::Finish(RunStatus status, int exit_status, int signal,
                              const std::string& error, bool search_complete,
                              bool search_reached_all) {
  TakeChanges();
  // The oldest open data set is taken as the one the run failed on and gets the error; those begun
  // after it are unfinished. After a run that closed all its data sets, both calls find nothing.
  Close(DataSetStatus::kFailed, error);
  while (!underWay_.empty()) Close(DataSetStatus::kUnfinished, "");
  TakeOtherFiles();
  // The data sets found after the last one begun, as the scan listed them.
  for (std::size_t i = reached_; i < state_.dataSetList.size(); ++i) {
    DataSetReport data_set;
    data_set.folder = state_.dataSetList[i];
    if (!data_set.folder.empty() && data_set.folder.back() == '/') data_set.folder.pop_back();
    Count(data_set, 0);
  }
  report_.dataSetsFound = closed_;
  // Own files are summed per data set, while shared ones are counted once for the run: two data
  // sets with 3 own files each that both changed one list give 3 + 3 + 1 = 7.
  report_.filesWritten = ownFiles_ + sharedFiles_.size();
  report_.settingsDir = state_.settingsDir;
  if (undo_ != nullptr) report_.runId = undo_->runId();
  report_.status = status;
  report_.exitStatus = exit_status;
  report_.signal = signal;
  report_.error = error;
  report_.searchComplete = search_complete;
  report_.searchReachedAll = search_reached_all;
  report_.warnings = state_.warnings.size();
  report_.seconds = SecondsSince(runStart_);
  if (sink_ != nullptr) sink_->RunFinished(report_, state_.warnings);
  return report_;
}

// The steady clock keeps the duration right when the system time is set during the run.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace v4
