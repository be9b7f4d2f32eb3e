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

namespace v4 {

std::size_t RunRecord::Converted() const {
  return static_cast<std::size_t>(std::count_if(
      dataSets.begin(), dataSets.end(),
      [](const DataSetRecord& data_set) { return data_set.status == DataSetStatus::kConverted; }));
}

std::size_t RunRecord::NamesRegistered() const {
  std::size_t count = 0;
  for (const DataSetRecord& data_set : dataSets) count += data_set.names.size();
  return count;
}

std::size_t RunRecord::PatternsAdded() const {
  std::size_t count = 0;
  for (const DataSetRecord& data_set : dataSets) {
    for (const NameRegistration& name : data_set.names) count += name.patternAdded ? 1 : 0;
  }
  return count;
}

std::size_t RunRecord::FilesWritten() const {
  std::set<std::string> paths;
  for (const WrittenFile& file : otherFiles) paths.insert(file.path);
  for (const DataSetRecord& data_set : dataSets) {
    for (const WrittenFile& file : data_set.files) paths.insert(file.path);
  }
  return paths.size();
}

RunRecorder::RunRecorder(ConversionState& state, RecordingFileSystem& files, std::string root)
    : state_(state), files_(files), runStart_(std::chrono::steady_clock::now()) {
  record_.root = std::move(root);
}

void RunRecorder::TakeChanges() {
  for (const RecordingFileSystem::Change& change : files_.TakeChanges()) {
    // A data set's folder is told with its trailing separator; a file's folder without it.
    auto without_separator = [](std::string folder) {
      while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.pop_back();
      return NativePath(folder);
    };
    const std::string folder = without_separator(SplitPath(change.path).directory);
    auto own = std::find_if(underWay_.begin(), underWay_.end(), [&](const UnderWay& data_set) {
      return without_separator(data_set.record.folder) == folder;
    });
    if (own != underWay_.end()) {
      own->written.Apply(change);
    } else if (!underWay_.empty()) {
      underWay_.back().written.Apply(change);
    } else {
      other_.Apply(change);
    }
  }
}

WrittenFile RunRecorder::Examined(const std::string& path) {
  std::optional<std::int64_t> size;
  try {
    size = files_.FileSize(path);
  } catch (const ConversionError&) {
    // Written but not to be examined now: listed without a size.
  }
  // The pattern-data directories may be set relative to the working folder.
  return {AbsolutePath(path), size};
}

void RunRecorder::DataSetStarting(const std::string& data_set_dir) {
  TakeChanges();
  // What was written before the first data set (start-up) belongs to no data set.
  for (const std::string& path : other_.paths()) record_.otherFiles.push_back(Examined(path));
  other_ = WrittenFiles();
  // The data set begun before is past its shared files: their sizes are those after it.
  if (!underWay_.empty()) {
    UnderWay& previous = underWay_.back();
    for (const std::string& path : previous.written.paths()) {
      if (SplitPath(path).directory != previous.record.folder) {
        previous.sharedSizes[path] = Examined(path).size;
      }
    }
  }
  UnderWay data_set;
  data_set.record.folder = data_set_dir;
  if (!data_set.record.folder.empty() && data_set.record.folder.back() == '/') {
    data_set.record.folder.pop_back();
  }
  data_set.warningsAtStart = state_.warnings.size();
  data_set.start = std::chrono::steady_clock::now();
  underWay_.push_back(std::move(data_set));
}

void RunRecorder::DataSetFinished() {
  TakeChanges();
  Close(DataSetStatus::kConverted, "");
}

void RunRecorder::NameRegistered(const NameRegistration& registration) {
  // Names are registered by the layers of the data set begun last.
  if (!underWay_.empty()) underWay_.back().record.names.push_back(registration);
}

void RunRecorder::Close(DataSetStatus status, const std::string& error) {
  if (underWay_.empty()) return;
  UnderWay& open = underWay_.front();
  DataSetRecord& data_set = open.record;
  data_set.status = status;
  data_set.error = error;
  for (const std::string& path : open.written.paths()) {
    auto shared = open.sharedSizes.find(path);
    WrittenFile file = Examined(path);
    if (shared != open.sharedSizes.end()) file.size = shared->second;
    data_set.files.push_back(std::move(file));
  }
  data_set.warnings.assign(
      state_.warnings.begin() + static_cast<std::ptrdiff_t>(open.warningsAtStart),
      state_.warnings.end());
  data_set.seconds = SecondsSince(open.start);
  record_.dataSets.push_back(std::move(data_set));
  underWay_.pop_front();
}

RunRecord RunRecorder::Finish(RunStatus status, int exit_status, int signal,
                              const std::string& error, bool search_complete) {
  TakeChanges();
  Close(DataSetStatus::kFailed, error);
  while (!underWay_.empty()) Close(DataSetStatus::kUnfinished, "");
  for (const std::string& path : other_.paths()) record_.otherFiles.push_back(Examined(path));
  other_ = WrittenFiles();
  // The data sets found after the last one begun, as the scan listed them.
  for (std::size_t i = record_.dataSets.size(); i < state_.dataSetList.size(); ++i) {
    DataSetRecord data_set;
    data_set.folder = state_.dataSetList[i];
    if (!data_set.folder.empty() && data_set.folder.back() == '/') data_set.folder.pop_back();
    record_.dataSets.push_back(std::move(data_set));
  }
  record_.settingsDir = state_.settingsDir;
  record_.status = status;
  record_.exitStatus = exit_status;
  record_.signal = signal;
  record_.error = error;
  record_.searchComplete = search_complete;
  record_.warnings = state_.warnings;
  record_.seconds = SecondsSince(runStart_);
  return record_;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string DurationText(double seconds) {
  char number[32];
  if (seconds < 60) {
    std::snprintf(number, sizeof number, "%.1f", seconds);
    return Tr("{1} s", {number});
  }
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

// Why the data sets not converted were left so.
std::string UnconvertedText(const RunRecord& record) {
  const std::size_t left = record.NotConverted();
  const std::string count = std::to_string(left);
  auto with_status = [&](DataSetStatus status) {
    return static_cast<std::size_t>(
        std::count_if(record.dataSets.begin(), record.dataSets.end(),
                      [&](const DataSetRecord& d) { return d.status == status; }));
  };
  const std::size_t failed = with_status(DataSetStatus::kFailed);
  const std::size_t unfinished = with_status(DataSetStatus::kUnfinished);
  const std::string signal = SignalName(record.signal);
  if (record.status == RunStatus::kFailed && left > 0) {
    // Each part a message of its own; the parts stand side by side, in any language.
    std::vector<std::string> parts;
    if (failed > 0) {
      parts.push_back(Tr("{1} failed, see the failure above", {std::to_string(failed)}));
    }
    if (unfinished > 0) {
      parts.push_back(Tr("{1} begun after it and left unfinished", {std::to_string(unfinished)}));
    }
    if (left > failed + unfinished) {
      parts.push_back(
          Tr("{1} not begun after the failure", {std::to_string(left - failed - unfinished)}));
    }
    std::string text = count + " (";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? "; " : "") + parts[i];
    return text + ")";
  }
  if (record.status == RunStatus::kInterrupted) {
    if (left > 0 && !record.searchComplete) {
      return Tr(
          "{1} (not begun: the run was stopped by {2}; the search was stopped by {2} "
          "before its end, so more may be there)",
          {count, signal});
    }
    if (left > 0) return Tr("{1} (not begun: the run was stopped by {2})", {count, signal});
    if (!record.searchComplete) {
      return Tr("{1} (the search was stopped by {2} before its end, so more may be there)",
                {count, signal});
    }
  }
  return count;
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
  return "";
}

}  // namespace

std::string SummaryText(const RunRecord& record, const std::string& report_path) {
  const std::size_t names = record.NamesRegistered();
  const std::size_t patterns = record.PatternsAdded();
  std::vector<std::pair<std::string, std::string>> lines = {
      // TRANSLATORS: the labels of the summary's lines; each is followed by a count or a time.
      {Tr("data sets found"), std::to_string(record.dataSets.size())},
      {Tr("converted"), std::to_string(record.Converted())},
      {Tr("left unconverted"), UnconvertedText(record)},
      {Tr("names registered"), names > patterns
                                   ? Tr("{1} ({2} taken over from XKISHITU.TXT)",
                                        {std::to_string(names), std::to_string(names - patterns)})
                                   : std::to_string(names)},
      {Tr("patterns added"), std::to_string(patterns)},
      {Tr("files written"), std::to_string(record.FilesWritten())},
      {Tr("warnings"), std::to_string(record.warnings.size())},
      {Tr("time"), DurationText(record.seconds)},
  };
  if (!report_path.empty()) lines.emplace_back(Tr("report"), report_path);
  // The values start in one column behind the longest label, the 23rd at least, counted in
  // terminal columns, where a Japanese character takes two.
  std::size_t label_columns = 19;
  for (const auto& line : lines) label_columns = std::max(label_columns, DisplayWidth(line.first));
  std::string text = "v4convert-cli: " + StatusHeading(record) + "\n";
  for (const auto& [label, value] : lines) {
    text += "  " + label + std::string(label_columns + 1 - DisplayWidth(label), ' ') + value + "\n";
  }
  return text;
}

namespace {

using Json = nlohmann::ordered_json;

// Paths are bytes; a name that is no UTF-8 shows U+FFFD where its bytes do not decode.
std::string JsonLine(const Json& object) {
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json FilesJson(const std::vector<WrittenFile>& files) {
  Json list = Json::array();
  for (const WrittenFile& file : files) {
    Json entry = {{"path", file.path}};
    entry["size"] = file.size ? Json(*file.size) : Json(nullptr);
    list.push_back(std::move(entry));
  }
  return list;
}

// The pattern number as a number when the dictionary line holds one, else as its text.
Json PatternJson(const std::u16string& pattern) {
  const std::string text = TextToUtf8(Trim(pattern));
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

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

std::string ReportText(const RunRecord& record) {
  std::string text;
  for (const DataSetRecord& data_set : record.dataSets) {
    Json object;
    object["record"] = "data_set";
    object["folder"] = data_set.folder;
    object["status"] = StatusName(data_set.status);
    object["error"] = TextOrNull(data_set.error);
    object["files"] = FilesJson(data_set.files);
    object["names"] = NamesJson(data_set.names);
    object["warnings"] = data_set.warnings;
    object["seconds"] = data_set.seconds;
    text += JsonLine(object);
  }
  Json totals;
  totals["record"] = "totals";
  totals["status"] = StatusName(record.status);
  totals["exit_status"] = record.exitStatus;
  totals["signal"] = record.signal != 0 ? Json(SignalName(record.signal)) : Json(nullptr);
  totals["error"] = TextOrNull(record.error);
  totals["root"] = record.root;
  totals["settings_dir"] = record.settingsDir;
  totals["search_complete"] = record.searchComplete;
  totals["data_sets_found"] = record.dataSets.size();
  totals["converted"] = record.Converted();
  totals["not_converted"] = record.NotConverted();
  totals["names_registered"] = record.NamesRegistered();
  totals["patterns_added"] = record.PatternsAdded();
  totals["files_written"] = record.FilesWritten();
  totals["other_files"] = FilesJson(record.otherFiles);
  totals["warnings"] = record.warnings;
  totals["seconds"] = record.seconds;
  text += JsonLine(totals);
  return text;
}

void WriteReportFile(FileSystem& fs, const std::string& path, const std::string& text) {
  const std::string temporary = path + ".partial";
  try {
    std::unique_ptr<OutputFile> output = fs.OpenWrite(temporary, WriteMode::kTruncate);
    output->Write(text);
    output->Sync();
    output->Close();
    fs.Rename(temporary, path);
  } catch (const ConversionError&) {
    try {
      fs.Remove(temporary);
    } catch (const ConversionError&) {
    }
    throw;
  }
  fs.SyncDirectory(SplitPath(path).directory);
}

}  // namespace v4
