#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/errors.hpp"
#include "io/file_system.hpp"
#include "run/run_report.hpp"

namespace v4 {

// The report file while the run goes on: its lines go to a temporary file beside `path` as
// they come, and Commit gives it the name `path` once the last is written, so that `path` is
// either the previous file or the whole new report. A failure to write is kept, not thrown, so
// that the run goes on as it would without a report; Commit throws it.
class ReportFile {
 public:
  ReportFile(FileSystem& fs, std::string path);
  // A temporary file left without its name (the run ended by an exception) is deleted.
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Creates the temporary file now, so that one that cannot be made is known before the run
  // begins; throws ConversionError. Add opens it when this was not called.
  void Open();
  void Add(std::string_view line);
  // Makes the lines durable and gives the file its name; throws ConversionError, the first
  // failure to write or that of the rename. After a failure to write the temporary file is
  // deleted; after a failed rename it holds the whole report and stays (KeptAt names it), and
  // the failure says where it is.
  void Commit();
  // The temporary file that a failed rename left with the whole report; empty otherwise.
  const std::string& KeptAt() const { return keptAt_; }

 private:
  void RemoveTemporary();

  FileSystem& fs_;
  std::string path_;
  std::string temporary_;
  std::unique_ptr<OutputFile> output_;
  std::optional<ConversionError> failure_;
  std::string keptAt_;
  bool opened_ = false;
  bool committed_ = false;
};

// The report in JSON Lines: a line for each data set as the reporter closes it, then the totals.
class JsonReport final : public ReportSink {
 public:
  explicit JsonReport(ReportFile& file) : file_(file) {}
  void DataSetClosed(const DataSetReport& data_set) override;
  void RunFinished(const RunReport& run, const std::vector<std::string>& warnings) override;

 private:
  ReportFile& file_;
};

// "0.4 s", "2 min 05 s", "1 h 02 min 05 s".
std::string DurationText(double seconds);
// "SIGINT", "SIGTERM", or the number.
std::string SignalName(int signal);

// The summary printed on standard error at the end of a run, several lines.
std::string SummaryText(const RunReport& run, const std::string& report_path);

}  // namespace v4
