/*
 * Keeps the record of a run while it goes on and turns it into the JSON Lines report and the
 * printed summary. RunRecorder is told when data sets begin, finish or are passed over, and at a
 * beginning or finish it pulls the file changes and assigns them to the data sets under way. A
 * closed data set is counted and its line handed to ReportFile; Finish closes what is left, adds
 * the totals and returns the record that SummaryText prints. ReportFile gathers the lines in a
 * temporary file until Commit renames it. Data sets must be told as finished in the order they
 * began.
 */
#include "app/run_record.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "app/progress.hpp"
#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "io/process.hpp"
#include "io/text_shape.hpp"
#include "pattern/recovery.hpp"

namespace v4 {

namespace {

// A data set's folder is told with its trailing separator; a file's folder without it.
std::string WithoutSeparator(std::string folder) {
  while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.pop_back();
  // "/a/b//" has become "/a/b" by now, while a lone "/" stays. The keys of underWayByFolder_ pass
  // through here both when stored and when looked up, so that the two spellings agree.
  return NativePath(folder);
}

// Declared here because RunRecorder uses them, while their definitions stand with the other JSON
// helpers at the end.
std::string DataSetLine(const DataSetRecord& data_set);
std::string TotalsLine(const RunRecord& record, const std::vector<std::string>& warnings);

}  // namespace

ReportFile::ReportFile(FileSystem& fs, std::string path)
    : fs_(fs), path_(std::move(path)), temporary_(path_ + ".partial") {}

ReportFile::~ReportFile() {
  // Once Commit has begun it decides about the temporary file itself; one kept after a failed
  // rename must not be deleted here.
  if (!committed_) RemoveTemporary();
}

// Closes the output before deleting the file. A failure to delete is swallowed, because this runs
// in the destructor, where an exception would end the program, and inside Commit, where it would
// hide the failure being passed on.
void ReportFile::RemoveTemporary() {
  output_.reset();
  if (!opened_) return;
  try {
    fs_.Remove(temporary_);
  } catch (const ConversionError&) {
  }
  opened_ = false;
}

void ReportFile::Open() {
  // Opening again with kTruncate would drop the lines already written.
  if (output_) return;
  // Set before the call, so that whatever an OpenWrite that throws may have left behind is deleted
  // too.
  opened_ = true;
  output_ = fs_.OpenWrite(temporary_, WriteMode::kTruncate);
}

void ReportFile::Add(std::string_view line) {
  // After a first failure no further line is tried: Open would start the temporary file anew, and
  // the report would lack its earlier lines.
  if (failure_ || committed_) return;
  try {
    Open();
    output_->Write(line);
  } catch (const ConversionError& failure) {
    // The run goes on; the report is not written, and Commit says why.
    failure_ = failure;
    output_.reset();
  }
}

// Must be called at most once: a second call would open an empty temporary file and rename it over
// the report.
void ReportFile::Commit() {
  committed_ = true;
  try {
    // Thrown inside the try, so that a failure kept by Add takes the same way out as one met here:
    // the temporary file is deleted and the failure passed on.
    if (failure_) throw *failure_;
    // Creates the file if no line was ever added, so that there is something to rename.
    Open();
    // The contents must be durable before the rename, or a crash could leave the final name on an
    // incomplete file.
    output_->Sync();
    output_->Close();
    output_.reset();
  } catch (const ConversionError&) {
    RemoveTemporary();
    throw;
  }
  try {
    fs_.Rename(temporary_, path_);
  } catch (const ConversionError& failure) {
    // The temporary file holds the whole report, durable: it is the only copy, so it stays.
    opened_ = false;
    keptAt_ = temporary_;
    throw ConversionError(Tr("{1}; the report is kept in \"{2}\"", {failure.what(), keptAt_}));
  }
  opened_ = false;
  // The rename itself is durable only once its directory is. If this throws, the report already
  // has its final name.
  fs_.SyncDirectory(SplitPath(path_).directory);
}

// `report` may be null: the run is then counted just the same, but no lines are made and no file
// sizes are read.
RunRecorder::RunRecorder(ConversionState& state, RecordingFileSystem& files, std::string root,
                         ReportFile* report)
    : state_(state), files_(files), report_(report), runStart_(std::chrono::steady_clock::now()) {
  record_.root = std::move(root);
}

// Tells whether a change seen by the file system is to be left out of the lists: the path was
// already told through SharedFileChanged, or it is the unit record or its temporary in the
// directory of the new pattern files. A file of the same name elsewhere is not left out.
bool RunRecorder::ToldOtherwise(const std::string& path) const {
  if (toldShared_.count(path) != 0) return true;
  const PathParts parts = SplitPath(path);
  if (!EqualsIgnoringAsciiCase(parts.name, kUnitRecordName) &&
      !EqualsIgnoringAsciiCase(parts.name, kUnitRecordTemporaryName)) {
    return false;
  }
  // Only the directory of the result is used, so the name "x" has no meaning.
  return WithoutSeparator(parts.directory) ==
         WithoutSeparator(SplitPath(state_.NewPatternFile("x")).directory);
}

// Assigns each change to the data set whose folder holds the file; failing that, to the data set
// begun last; and with none under way, to the files of no data set. It has to run before a data
// set is added to or taken from underWay_, since the choice depends on what is under way at that
// moment.
void RunRecorder::TakeChanges() {
  // Changes come in runs of one folder: its data set is looked up once per run.
  std::string last_folder;
  UnderWay* last_own = nullptr;
  // Needed beside last_folder, because a path without a separator has an empty folder part, which
  // would otherwise match the initial empty string and skip the first lookup.
  bool last_known = false;
  for (const RecordingFileSystem::Change& change : files_.TakeChanges()) {
    if (ToldOtherwise(change.path)) continue;
    const std::size_t slash = change.path.find_last_of(kPathSeparators);
    // Keeps the separator: "/a/b.txt" gives "/a/". Comparing this raw part is cheaper than
    // normalizing the folder of every change.
    const std::string_view folder_part =
        std::string_view(change.path).substr(0, slash == std::string::npos ? 0 : slash + 1);
    if (!last_known || folder_part != last_folder) {
      const std::string folder = WithoutSeparator(SplitPath(change.path).directory);
      auto own = underWayByFolder_.find(folder);
      last_own = own != underWayByFolder_.end() ? own->second : nullptr;
      last_folder.assign(folder_part);
      last_known = true;
    }
    if (last_own != nullptr) {
      last_own->written.Apply(change);
    } else if (!underWay_.empty()) {
      underWay_.back().written.Apply(change);
    } else {
      other_.Apply(change);
    }
  }
}

// Moves the files of no data set into the record and examines them now, so their sizes are those
// of this moment. They also enter sharedFiles_, so that a file a data set changes as well is
// counted once in the total.
void RunRecorder::TakeOtherFiles() {
  for (const std::string& path : other_.paths()) {
    WrittenFile file = Examined(path);
    sharedFiles_.insert(file.path);
    record_.otherFiles.push_back(std::move(file));
  }
  other_ = WrittenFiles();
}

// Gives the path in absolute form with its present size. The size is read only when there is a
// report to show it.
WrittenFile RunRecorder::Examined(const std::string& path) {
  std::optional<std::int64_t> size;
  if (report_ != nullptr) {
    try {
      size = files_.FileSize(path);
    } catch (const ConversionError&) {
      // Written but not to be examined now: listed without a size.
    }
  }
  // The pattern-data directories may be set relative to the working folder.
  return {AbsolutePath(path), size};
}

void RunRecorder::DataSetStarting(const std::string& data_set_dir) {
  // Before the new data set joins underWay_, so that changes made up to now are not taken for its
  // own.
  TakeChanges();
  // What was written before the first data set (start-up) belongs to no data set.
  TakeOtherFiles();
  // The data set begun before is past its shared files: their sizes are those after it.
  if (report_ != nullptr && !underWay_.empty()) {
    UnderWay& previous = underWay_.back();
    // A later data set may change the same shared file again, so the size is fixed now rather than
    // when this one closes. Files told through SharedFileChanged brought their size with them.
    for (const std::string& path : previous.written.paths()) {
      if (SplitPath(path).directory != previous.record.folder && toldShared_.count(path) == 0) {
        previous.sharedSizes[path] = Examined(path).size;
      }
    }
  }
  // Counts the entries of dataSetList begun or passed over; Finish takes the rest of the list from
  // this index on.
  ++reached_;
  UnderWay data_set;
  data_set.record.folder = data_set_dir;
  if (!data_set.record.folder.empty() && data_set.record.folder.back() == '/') {
    data_set.record.folder.pop_back();
  }
  data_set.folder = WithoutSeparator(data_set.record.folder);
  data_set.warningsAtStart = state_.warnings.size();
  data_set.start = std::chrono::steady_clock::now();
  underWay_.push_back(std::move(data_set));
  // The map points into underWay_, so the elements must keep their addresses while others are
  // added at the back and removed at the front. The entry is made after the move, when the element
  // has its final place.
  underWayByFolder_[underWay_.back().folder] = &underWay_.back();
}

// Recorded and counted at once, without entering underWay_. Its line can therefore come in the
// report before those of data sets begun earlier and still under way.
void RunRecorder::DataSetPassedOver(const std::string& data_set_dir, DataSetStatus status) {
  ++reached_;
  DataSetRecord data_set;
  data_set.folder = data_set_dir;
  if (!data_set.folder.empty() && IsPathSeparator(data_set.folder.back())) {
    data_set.folder.pop_back();
  }
  data_set.status = status;
  // Its warning, the last of the run's so far.
  if (!state_.warnings.empty()) data_set.warnings.push_back(state_.warnings.back());
  Count(data_set, 0);
}

void RunRecorder::DataSetFinished() {
  // Taken first, so that the last files written are still assigned while the data set is under
  // way.
  TakeChanges();
  Close(DataSetStatus::kConverted, "");
}

void RunRecorder::NameRegistered(const NameRegistration& registration) {
  // Names are registered by the layers of the data set begun last.
  if (!underWay_.empty()) underWay_.back().record.names.push_back(registration);
}

void RunRecorder::SharedFileChanged(const std::string& path, std::int64_t size) {
  const std::string native = NativePath(path);
  // From here on TakeChanges skips this path, so that the file is listed only for the data sets
  // that were told to have changed it.
  toldShared_.insert(native);
  // Shared files are changed by the layers of the data set begun last.
  if (underWay_.empty()) return;
  UnderWay& data_set = underWay_.back();
  data_set.written.Apply({native, true});
  // A second change by the same data set replaces the size, leaving the one after its last change.
  if (report_ != nullptr) data_set.sharedSizes[native] = size;
}

// Completes the data set begun first, hands it to Count and removes it. Does nothing when none is
// under way, which lets Finish call it without asking.
void RunRecorder::Close(DataSetStatus status, const std::string& error) {
  if (underWay_.empty()) return;
  UnderWay& open = underWay_.front();
  DataSetRecord& data_set = open.record;
  data_set.status = status;
  data_set.error = error;
  const std::string& own_folder = open.folder;
  // Holds absolute paths, so that two spellings of one file are counted once.
  std::set<std::string> own_files;
  for (const std::string& path : open.written.paths()) {
    auto shared = open.sharedSizes.find(path);
    WrittenFile file = Examined(path);
    // The size noted while this data set had the file wins over the present one, which may include
    // the changes of later data sets.
    if (shared != open.sharedSizes.end()) file.size = shared->second;
    if (WithoutSeparator(SplitPath(path).directory) == own_folder) {
      own_files.insert(file.path);
    } else {
      sharedFiles_.insert(file.path);
    }
    data_set.files.push_back(std::move(file));
  }
  // Takes all that was warned since the data set began, so the run's list must not shrink
  // meanwhile. Data sets that overlap share warnings: if two begin with 3 in the list and a fourth
  // comes before either closes, both list it.
  data_set.warnings.assign(
      state_.warnings.begin() + static_cast<std::ptrdiff_t>(open.warningsAtStart),
      state_.warnings.end());
  data_set.seconds = SecondsSince(open.start);
  // Counted and reported before the record is moved away in the next step.
  Count(data_set, own_files.size());
  lastClosed_ = std::move(data_set);
  // The key is open.folder, not the folder of the record just moved from; the map entry goes
  // first, so that it never points to a removed element.
  underWayByFolder_.erase(open.folder);
  underWay_.pop_front();
}

// Every data set passes through here once, whether converted, passed over or never begun, which
// makes closed_ the number found. It is also the place where its report line is written.
void RunRecorder::Count(const DataSetRecord& data_set, std::size_t own_files) {
  ++closed_;
  ownFiles_ += own_files;
  switch (data_set.status) {
    case DataSetStatus::kConverted:
      ++record_.converted;
      break;
    case DataSetStatus::kFailed:
      ++record_.failed;
      break;
    case DataSetStatus::kUnfinished:
      ++record_.unfinished;
      break;
    case DataSetStatus::kInUse:
      ++record_.inUse;
      break;
    case DataSetStatus::kGone:
      ++record_.gone;
      break;
    // Has no counter of its own; it shows only in the number found.
    case DataSetStatus::kNotBegun:
      break;
  }
  record_.namesRegistered += data_set.names.size();
  for (const NameRegistration& name : data_set.names) {
    // A name can be registered without a new pattern, so this count is at most namesRegistered.
    record_.patternsAdded += name.patternAdded ? 1 : 0;
  }
  if (report_ != nullptr) report_->Add(DataSetLine(data_set));
}

// Ends the record: takes the last changes, closes the data sets under way, adds those never begun
// and fills in the totals. The totals line must be the last one added, as it rests on all the
// counts before it.
RunRecord RunRecorder::Finish(RunStatus status, int exit_status, int signal,
                              const std::string& error, bool search_complete,
                              bool search_reached_all) {
  TakeChanges();
  // The error is put down to the data set begun first among those under way; the others become
  // unfinished. With none under way neither line does anything.
  Close(DataSetStatus::kFailed, error);
  while (!underWay_.empty()) Close(DataSetStatus::kUnfinished, "");
  TakeOtherFiles();
  // The data sets found after the last one begun, as the scan listed them.
  for (std::size_t i = reached_; i < state_.dataSetList.size(); ++i) {
    // With 5 data sets listed, 2 begun and 1 passed over, reached_ is 3 and entries 3 and 4 are
    // added here.
    DataSetRecord data_set;
    data_set.folder = state_.dataSetList[i];
    if (!data_set.folder.empty() && data_set.folder.back() == '/') data_set.folder.pop_back();
    Count(data_set, 0);
  }
  record_.dataSetsFound = closed_;
  // A shared file counts once for the run: two data sets with 3 files of their own each and one
  // dictionary changed by both give 6 + 1 = 7.
  record_.filesWritten = ownFiles_ + sharedFiles_.size();
  record_.settingsDir = state_.settingsDir;
  record_.status = status;
  record_.exitStatus = exit_status;
  record_.signal = signal;
  record_.error = error;
  record_.searchComplete = search_complete;
  record_.searchReachedAll = search_reached_all;
  record_.warnings = state_.warnings.size();
  record_.seconds = SecondsSince(runStart_);
  if (report_ != nullptr) report_->Add(TotalsLine(record_, state_.warnings));
  return record_;
}

// The steady clock does not jump when the system time is set, so the difference cannot be
// negative.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string DurationText(double seconds) {
  char number[32];
  if (seconds < 60) {
    std::snprintf(number, sizeof number, "%.1f", seconds);
    return Tr("{1} s", {number});
  }
  // Fractions are cut off from a minute upwards: 3725.9 becomes 3725, which gives 3725 / 3600 = 1
  // h, 62 % 60 = 02 min and 3725 % 60 = 05 s.
  const long whole = static_cast<long>(seconds);
  char minutes[24];
  char rest[24];
  std::snprintf(rest, sizeof rest, "%02ld", whole % 60);
  if (whole < 3600) {
    std::snprintf(minutes, sizeof minutes, "%ld", whole / 60);
    return Tr("{1} min {2} s", {minutes, rest});
  }
  std::snprintf(number, sizeof number, "%ld", whole / 3600);
  std::snprintf(minutes, sizeof minutes, "%02ld", whole / 60 % 60);
  return Tr("{1} h {2} min {3} s", {number, minutes, rest});
}

// The names of the signals as the report gives them, in every language.
std::string SignalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

namespace {

// The data sets found, and whether more may be there: a search that went to its end but could
// not reach every folder says so (the warnings tell which).
std::string FoundText(const RunRecord& record) {
  const std::string count = std::to_string(record.dataSetsFound);
  // Only folders that could not be reached are told here; a search cut short by a signal is told
  // by UnconvertedText.
  if (!record.searchReachedAll) {
    return Tr("{1} (some folders could not be searched, see the warnings: more may be there)",
              {count});
  }
  return count;
}

// Why the data sets not converted were left so.
std::string UnconvertedText(const RunRecord& record) {
  const std::size_t left = record.NotConverted();
  const std::string count = std::to_string(left);
  const std::size_t failed = record.failed;
  const std::size_t unfinished = record.unfinished;
  const std::size_t passed_over = record.inUse + record.gone;
  // Made in any case, but used only in the texts for an interrupted run.
  const std::string signal = SignalName(record.signal);
  // Each part a message of its own; the parts stand side by side, in any language.
  std::vector<std::string> parts;
  if (record.inUse > 0) {
    parts.push_back(TrPlural("{1} in use by another conversion, left for the next run",
                             "{1} in use by another conversion, left for the next run",
                             record.inUse, {std::to_string(record.inUse)}));
  }
  if (record.gone > 0) {
    parts.push_back(TrPlural("{1} removed or renamed after the search found it",
                             "{1} removed or renamed after the search found them", record.gone,
                             {std::to_string(record.gone)}));
  }
  // Captures the parts by reference, so it must be called after the last one is added. Two parts
  // give "3 (first; second)".
  auto joined = [&] {
    std::string text = count + " (";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? "; " : "") + parts[i];
    return text + ")";
  };
  if (record.status == RunStatus::kFailed && left > 0) {
    if (failed > 0) {
      parts.push_back(Tr("{1} failed, see the failure above", {std::to_string(failed)}));
    }
    if (unfinished > 0) {
      parts.push_back(Tr("{1} begun after it and left unfinished", {std::to_string(unfinished)}));
    }
    // The comparison keeps the unsigned subtraction from wrapping and leaves out a part of zero.
    // With 10 left, 1 failed, 2 unfinished and 1 in use, 6 were not begun.
    if (left > failed + unfinished + passed_over) {
      parts.push_back(Tr("{1} not begun after the failure",
                         {std::to_string(left - failed - unfinished - passed_over)}));
    }
    return joined();
  }
  // With nothing passed over the reason is the only one, so whole sentences are used instead of
  // joined parts; when nothing is left and the search was not stopped, the plain count is given at
  // the end.
  if (record.status == RunStatus::kInterrupted && passed_over == 0) {
    // A search that went to its end without reaching every folder was not stopped.
    const bool search_stopped = !record.searchComplete && record.searchReachedAll;
    if (left > 0 && search_stopped) {
      return Tr(
          "{1} (not begun: the run was stopped by {2}; the search was stopped by {2} "
          "before its end, so more may be there)",
          {count, signal});
    }
    if (left > 0) return Tr("{1} (not begun: the run was stopped by {2})", {count, signal});
    if (search_stopped) {
      return Tr("{1} (the search was stopped by {2} before its end, so more may be there)",
                {count, signal});
    }
  }
  // With 4 left, 1 of them in use, this adds "3 not begun" behind the part for the one in use.
  if (record.status == RunStatus::kInterrupted && left > passed_over) {
    parts.push_back(Tr("{1} not begun: the run was stopped by {2}",
                       {std::to_string(left - passed_over), signal}));
  }
  return parts.empty() ? count : joined();
}

std::string StatusHeading(const RunRecord& record) {
  switch (record.status) {
    case RunStatus::kDone:
      return Tr("summary (done)");
    case RunStatus::kFailed:
      return Tr("summary (failed)");
    case RunStatus::kRefused:
      return Tr("summary (refused)");
    case RunStatus::kInterrupted:
      return Tr("summary (interrupted by {1})", {SignalName(record.signal)});
  }
  // Reached only by a value outside the enumeration. Without a default label, compilers can warn
  // when a new status is not handled above.
  return "";
}

}  // namespace

std::string SummaryText(const RunRecord& record, const std::string& report_path) {
  const std::size_t names = record.namesRegistered;
  const std::size_t patterns = record.patternsAdded;
  std::vector<std::pair<std::string, std::string>> lines = {
      // TRANSLATORS: the labels of the summary's lines; each is followed by a count or a time.
      {Tr("data sets found"), FoundText(record)},
      {Tr("converted"), std::to_string(record.converted)},
      {Tr("left unconverted"), UnconvertedText(record)},
      {Tr("names registered"), names > patterns
                                   ? Tr("{1} ({2} taken over from XKISHITU.TXT)",
                                        {std::to_string(names), std::to_string(names - patterns)})
                                   : std::to_string(names)},
      {Tr("patterns added"), std::to_string(patterns)},
      {Tr("files written"), std::to_string(record.filesWritten)},
      {Tr("warnings"), std::to_string(record.warnings)},
      {Tr("time"), DurationText(record.seconds)},
  };
  if (!report_path.empty()) lines.emplace_back(Tr("report"), report_path);
  // The values start in one column behind the longest label, the 23rd at least, counted in
  // terminal columns, where a Japanese character takes two.
  std::size_t label_columns = 19;
  for (const auto& line : lines) label_columns = std::max(label_columns, DisplayWidth(line.first));
  std::string text = "v4convert-cli: " + StatusHeading(record) + "\n";
  for (const auto& [label, value] : lines) {
    // Two spaces, the label, then the padding: a label 16 columns wide gets 19 + 1 - 16 = 4
    // spaces. As label_columns is at least the widest label, there is always one space and the
    // subtraction cannot wrap.
    text += "  " + label + std::string(label_columns + 1 - DisplayWidth(label), ' ') + value + "\n";
  }
  return text;
}

namespace {

using Json = nlohmann::ordered_json;

// Paths are bytes; a name that is no UTF-8 shows U+FFFD where its bytes do not decode.
std::string JsonLine(const Json& object) {
  // An indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so
  // each record stays one line. Characters outside ASCII are written as they are, and the replace
  // handler keeps dump from throwing on bytes that are not UTF-8.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json FilesJson(const std::vector<WrittenFile>& files) {
  Json list = Json::array();
  for (const WrittenFile& file : files) {
    Json entry = {{"path", file.path}};
    // Null tells a size that is not known from an empty file's 0.
    entry["size"] = file.size ? Json(*file.size) : Json(nullptr);
    list.push_back(std::move(entry));
  }
  return list;
}

// The pattern number as a number when the dictionary line holds one, else as its text.
Json PatternJson(const std::u16string& pattern) {
  const std::string text = TextToUtf8(Trim(pattern));
  // Nine digits at most, so that the value fits a 32-bit long and stol cannot throw. "007" becomes
  // 7, while "12a", an empty text or ten digits stay text.
  if (!text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::stol(text);
  }
  return text;
}

Json NamesJson(const std::vector<NameRegistration>& names) {
  Json list = Json::array();
  for (const NameRegistration& name : names) {
    list.push_back(Json{{"name", TextToUtf8(name.name)},
                        {"code", TextToUtf8(Trim(name.code))},
                        {"pattern", PatternJson(name.pattern)},
                        {"pattern_added", name.patternAdded}});
  }
  return list;
}

// These words are part of the report's format, so they are not translated; changing one changes
// what readers of the report must look for.
const char* StatusName(DataSetStatus status) {
  switch (status) {
    case DataSetStatus::kConverted:
      return "converted";
    case DataSetStatus::kFailed:
      return "failed";
    case DataSetStatus::kUnfinished:
      return "unfinished";
    case DataSetStatus::kNotBegun:
      return "not_begun";
    case DataSetStatus::kInUse:
      return "in_use";
    case DataSetStatus::kGone:
      return "gone";
  }
  return "";
}

const char* StatusName(RunStatus status) {
  switch (status) {
    case RunStatus::kDone:
      return "done";
    case RunStatus::kFailed:
      return "failed";
    case RunStatus::kRefused:
      return "refused";
    case RunStatus::kInterrupted:
      return "interrupted";
  }
  return "";
}

// Gives null for an empty text, so that "no error" is told apart from a message.
Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// The keys appear in the order they are set here, since ordered_json keeps the order of insertion.
std::string DataSetLine(const DataSetRecord& data_set) {
  Json object;
  object["record"] = "data_set";
  object["folder"] = data_set.folder;
  object["status"] = StatusName(data_set.status);
  object["error"] = TextOrNull(data_set.error);
  object["files"] = FilesJson(data_set.files);
  object["names"] = NamesJson(data_set.names);
  object["warnings"] = data_set.warnings;
  object["seconds"] = data_set.seconds;
  return JsonLine(object);
}

// Takes the warnings themselves beside the record, which holds only their number; the list covers
// the whole run, including those already given with a data set.
std::string TotalsLine(const RunRecord& record, const std::vector<std::string>& warnings) {
  Json totals;
  totals["record"] = "totals";
  totals["status"] = StatusName(record.status);
  totals["exit_status"] = record.exitStatus;
  // 0 stands for a run that no signal ended, and becomes null.
  totals["signal"] = record.signal != 0 ? Json(SignalName(record.signal)) : Json(nullptr);
  totals["error"] = TextOrNull(record.error);
  totals["root"] = record.root;
  totals["settings_dir"] = record.settingsDir;
  totals["search_complete"] = record.searchComplete;
  totals["data_sets_found"] = record.dataSetsFound;
  totals["converted"] = record.converted;
  totals["not_converted"] = record.NotConverted();
  totals["names_registered"] = record.namesRegistered;
  totals["patterns_added"] = record.patternsAdded;
  totals["files_written"] = record.filesWritten;
  totals["other_files"] = FilesJson(record.otherFiles);
  totals["warnings"] = warnings;
  totals["seconds"] = record.seconds;
  return JsonLine(totals);
}

}  // namespace
}  // namespace v4
