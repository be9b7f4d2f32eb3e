/*
 * Reports a run in two forms: a file with one JSON object per line, and a text summary for the
 * terminal. JsonReport sends a line for each closed data set and a totals line to ReportFile,
 * which gathers them in a temporary file. Commit gives that file its final name and must follow
 * the last Add, since later lines are ignored; without a Commit the destructor removes the
 * temporary file. A write failure is remembered and thrown only by Commit, so reporting does not
 * stop the run.
 */
#include "app/cli/report.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/cli/progress.hpp"
#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/text_shape.hpp"

namespace v4 {

namespace {

// Declared here because the JsonReport methods use them ahead of the JSON helpers they are built
// from.
std::string DataSetLine(const DataSetReport& data_set);
std::string TotalsLine(const RunReport& run, const std::vector<std::string>& warnings);

}  // namespace

// The temporary name is built from the member `path_`, as the parameter has been moved from by
// then; `path_` must therefore be declared before `temporary_`. Both names lie in the same
// directory, so the rename stays within it.
ReportFile::ReportFile(FileSystem& fs, std::string path)
    : fs_(fs), path_(std::move(path)), temporary_(path_ + ".partial") {}

// Commit sets the flag as it starts and does its own cleaning up, so nothing is removed here after
// it, even if it threw.
ReportFile::~ReportFile() {
  if (!committed_) RemoveTemporary();
}

void ReportFile::RemoveTemporary() {
  // The writer is let go before its file is removed.
  output_.reset();
  if (!opened_) return;
  // A ConversionError is swallowed because this also runs in the destructor, and in Commit, where
  // it would hide the failure being reported.
  try {
    fs_.Remove(temporary_);
  } catch (const ConversionError&) {
  }
  opened_ = false;
}

void ReportFile::Open() {
  if (output_) return;
  // Set before the open, so that a file left behind by a failed open is removed too.
  opened_ = true;
  output_ = fs_.OpenWrite(temporary_, WriteMode::kTruncate);
}

void ReportFile::Add(std::string_view line) {
  // After the first failure the later lines are dropped, rather than written behind a gap.
  if (failure_ || committed_) return;
  try {
    Open();
    output_->Write(line);
  } catch (const ConversionError& failure) {
    // The run goes on; the report is not written, and Commit says why.
    failure_ = failure;
    // `opened_` stays true, so the partly written file is still removed later.
    output_.reset();
  }
}

void ReportFile::Commit() {
  committed_ = true;
  try {
    // Thrown inside the block so that an earlier write failure takes the same cleanup path as a
    // failure here.
    if (failure_) throw *failure_;
    // Creates the file if no line was ever added, so even an empty report can be renamed.
    Open();
    // The contents are synced before the rename, so the final name does not appear ahead of data
    // that a crash could lose.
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
  // Makes the rename itself durable. This stands outside the blocks above, so a failure here
  // reaches the caller with the report already under its final name.
  fs_.SyncDirectory(SplitPath(path_).directory);
}

void JsonReport::DataSetClosed(const DataSetReport& data_set) { file_.Add(DataSetLine(data_set)); }

void JsonReport::RunFinished(const RunReport& run, const std::vector<std::string>& warnings) {
  file_.Add(TotalsLine(run, warnings));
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

// The data sets found, and whether more may be there: a search that went to its end but could
// not reach every folder says so (the warnings tell which).
std::string FoundText(const RunReport& run) {
  const std::string count = std::to_string(run.dataSetsFound);
  if (!run.searchReachedAll) {
    return Tr("{1} (some folders could not be searched, see the warnings: more may be there)",
              {count});
  }
  return count;
}

// Why the data sets not converted were left so.
std::string UnconvertedText(const RunReport& run) {
  // The count is explained by parts that are added in turn, or by one whole sentence when an
  // interruption is the only reason.
  const std::size_t left = run.NotConverted();
  const std::string count = std::to_string(left);
  const std::size_t failed = run.failed;
  const std::size_t unfinished = run.unfinished;
  const std::size_t passed_over = run.inUse + run.gone;
  // Failed on their own and gone past (--keep-going); the summary lists them.
  const std::size_t gone_past = run.failuresGonePast.size();
  const std::string signal = SignalName(run.signal);
  // Each part a message of its own; the parts stand side by side, in any language.
  std::vector<std::string> parts;
  if (run.inUse > 0) {
    parts.push_back(TrPlural("{1} in use by another conversion, left for the next run",
                             "{1} in use by another conversion, left for the next run", run.inUse,
                             {std::to_string(run.inUse)}));
  }
  if (run.gone > 0) {
    parts.push_back(TrPlural("{1} removed or renamed after the search found it",
                             "{1} removed or renamed after the search found them", run.gone,
                             {std::to_string(run.gone)}));
  }
  // Reads `parts` by reference when called, so it includes parts added after this point. The
  // result has the form "3 (first part; second part)".
  auto joined = [&] {
    std::string text = count + " (";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? "; " : "") + parts[i];
    return text + ")";
  };
  if (gone_past > 0) {
    parts.push_back(TrPlural("{1} failed, listed below", "{1} failed, listed below", gone_past,
                             {std::to_string(gone_past)}));
  }
  if (run.status == RunStatus::kFailed && left > 0) {
    // `failed` is taken to include the failures gone past, which have a part of their own already,
    // so only the rest is counted here.
    if (failed > gone_past) {
      parts.push_back(
          Tr("{1} failed, see the failure above", {std::to_string(failed - gone_past)}));
    }
    if (unfinished > 0) {
      parts.push_back(Tr("{1} begun after it and left unfinished", {std::to_string(unfinished)}));
    }
    // What no other part explains was not begun. With 10 left, 2 failed, 1 unfinished and 1 in
    // use, that is 6. The comparison also keeps the unsigned subtraction from wrapping.
    if (left > failed + unfinished + passed_over) {
      parts.push_back(Tr("{1} not begun after the failure",
                         {std::to_string(left - failed - unfinished - passed_over)}));
    }
    return joined();
  }
  // Nothing was passed over or gone past, so `parts` is empty and the whole count has one cause,
  // told in a full sentence.
  if (run.status == RunStatus::kInterrupted && passed_over + gone_past == 0) {
    // A search that went to its end without reaching every folder was not stopped.
    const bool search_stopped = !run.searchComplete && run.searchReachedAll;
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
  // The mixed case: with 5 left, 1 in use and 1 gone past, 3 were not begun because of the signal.
  if (run.status == RunStatus::kInterrupted && left > passed_over + gone_past) {
    parts.push_back(Tr("{1} not begun: the run was stopped by {2}",
                       {std::to_string(left - passed_over - gone_past), signal}));
  }
  // With nothing to explain, the bare number is given, without empty brackets.
  return parts.empty() ? count : joined();
}

std::string StatusHeading(const RunReport& run) {
  switch (run.status) {
    case RunStatus::kDone:
      return Tr("summary (done)");
    case RunStatus::kDoneWithFailures:
      return Tr("summary (done, but data sets failed)");
    case RunStatus::kFailed:
      return Tr("summary (failed)");
    case RunStatus::kRefused:
      return Tr("summary (refused)");
    case RunStatus::kInterrupted:
      return Tr("summary (interrupted by {1})", {SignalName(run.signal)});
  }
  return "";
}

}  // namespace

// Collects label and value pairs first and formats them at the end, because the column of the
// values depends on the longest label. The report and kept-run lines appear only when there is
// something to name.
std::string SummaryText(const RunReport& run, const std::string& report_path) {
  const std::size_t names = run.namesRegistered;
  const std::size_t patterns = run.patternsAdded;
  std::vector<std::pair<std::string, std::string>> lines = {
      // TRANSLATORS: the labels of the summary's lines; each is followed by a count or a time.
      {Tr("data sets found"), FoundText(run)},
      {Tr("converted"), std::to_string(run.converted)},
      {Tr("left unconverted"), UnconvertedText(run)},
  };
  // Each data set that failed and was gone past, with its failure.
  for (const RunReport::Failure& failure : run.failuresGonePast) {
    lines.emplace_back(Tr("failed"), Tr("\"{1}\": {2}", {failure.folder, failure.error}));
  }
  // Names beyond the added patterns are shown as taken over: 12 names and 9 patterns give "12 (3
  // taken over from XKISHITU.TXT)". The comparison guards the unsigned subtraction.
  const std::vector<std::pair<std::string, std::string>> counts = {
      {Tr("names registered"), names > patterns
                                   ? Tr("{1} ({2} taken over from XKISHITU.TXT)",
                                        {std::to_string(names), std::to_string(names - patterns)})
                                   : std::to_string(names)},
      {Tr("patterns added"), std::to_string(patterns)},
      {Tr("files written"), std::to_string(run.filesWritten)},
      {Tr("warnings"), std::to_string(run.warnings)},
      {Tr("time"), DurationText(run.seconds)},
  };
  // Placed behind the failures, so these stand directly under the unconverted count that refers to
  // them.
  lines.insert(lines.end(), counts.begin(), counts.end());
  if (!report_path.empty()) lines.emplace_back(Tr("report"), report_path);
  if (!run.runId.empty()) {
    lines.emplace_back(Tr("kept as run"),
                       Tr("{1} (v4convert-cli --undo last takes it back)", {run.runId}));
  }
  // The values start in one column behind the longest label, the 23rd at least, counted in
  // terminal columns, where a Japanese character takes two.
  std::size_t label_columns = 19;
  for (const auto& line : lines) label_columns = std::max(label_columns, DisplayWidth(line.first));
  std::string text = "v4convert-cli: " + StatusHeading(run) + "\n";
  for (const auto& [label, value] : lines) {
    // `label_columns` is at least the width of each label, so the padding is one space or more.
    // For "converted", 9 wide, it is 11 at the minimum: 2 + 9 + 11 fills 22 columns and the value
    // starts in the 23rd.
    text += "  " + label + std::string(label_columns + 1 - DisplayWidth(label), ' ') + value + "\n";
  }
  return text;
}

namespace {

using Json = nlohmann::ordered_json;

// Paths are bytes; a name that is no UTF-8 shows U+FFFD where its bytes do not decode.
std::string JsonLine(const Json& object) {
  // The indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so
  // each record ends at its own newline. Invalid bytes are replaced because the default handling
  // would throw.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Both "size" and "change" are present in each entry, as null when unknown, so a reader need not
// test for missing keys.
Json FilesJson(const std::vector<WrittenFile>& files) {
  Json list = Json::array();
  for (const WrittenFile& file : files) {
    Json entry = {{"path", file.path}};
    entry["size"] = file.size ? Json(*file.size) : Json(nullptr);
    // Three states: no value gives null, and otherwise the value inside chooses the word. Testing
    // `file.created` alone would call a replaced file created.
    entry["change"] = file.created ? Json(*file.created ? "created" : "replaced") : Json(nullptr);
    list.push_back(std::move(entry));
  }
  return list;
}

// The pattern number as a number when the dictionary line holds one, else as its text.
Json PatternJson(const std::u16string& pattern) {
  const std::string text = TextToUtf8(Trim(pattern));
  // Nine digits at most keep std::stol in range even where long has 32 bits. "0123" becomes 123,
  // without its leading zero, while "12A" and an empty text stay strings.
  if (!text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::stol(text);
  }
  return text;
}

Json NamesJson(const std::vector<NameRegistration>& names) {
  Json list = Json::array();
  for (const NameRegistration& name : names) {
    // The code and pattern are trimmed, but the name is passed on with its spaces.
    list.push_back(Json{{"name", TextToUtf8(name.name)},
                        {"code", TextToUtf8(Trim(name.code))},
                        {"pattern", PatternJson(name.pattern)},
                        {"pattern_added", name.patternAdded}});
  }
  return list;
}

// These words are part of the file format and do not go through Tr, so they stay the same in every
// language.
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
    case RunStatus::kDoneWithFailures:
      return "done_with_failures";
    case RunStatus::kFailed:
      return "failed";
    case RunStatus::kRefused:
      return "refused";
    case RunStatus::kInterrupted:
      return "interrupted";
  }
  return "";
}

// Lets a reader tell "none" from a text by null instead of by an empty string.
Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// The keys come out in the order they are set here, since the JSON type is the ordered one.
// "record" tells this line from the totals line.
std::string DataSetLine(const DataSetReport& data_set) {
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

std::string TotalsLine(const RunReport& run, const std::vector<std::string>& warnings) {
  Json totals;
  totals["record"] = "totals";
  totals["status"] = StatusName(run.status);
  totals["exit_status"] = run.exitStatus;
  // A signal of 0 stands for none and gives null; otherwise the name is written, as in the
  // summary.
  totals["signal"] = run.signal != 0 ? Json(SignalName(run.signal)) : Json(nullptr);
  totals["error"] = TextOrNull(run.error);
  totals["root"] = run.root;
  totals["settings_dir"] = run.settingsDir;
  totals["search_complete"] = run.searchComplete;
  totals["data_sets_found"] = run.dataSetsFound;
  totals["converted"] = run.converted;
  totals["not_converted"] = run.NotConverted();
  totals["names_registered"] = run.namesRegistered;
  totals["patterns_added"] = run.patternsAdded;
  totals["files_written"] = run.filesWritten;
  totals["other_files"] = FilesJson(run.otherFiles);
  // The warning texts themselves, whereas SummaryText prints the count held in `run.warnings`.
  totals["warnings"] = warnings;
  totals["seconds"] = run.seconds;
  totals["run_id"] = TextOrNull(run.runId);
  return JsonLine(totals);
}

}  // namespace
}  // namespace v4
