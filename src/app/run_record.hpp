#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/recording_file_system.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

// What one command-line run did, data set by data set: the material of the summary on
// standard error and of the report file.

struct WrittenFile {
  std::string path;
  std::optional<std::int64_t> size;  // bytes after the data set; nothing when it is gone
};

enum class DataSetStatus {
  kConverted,
  kFailed,      // the failure that ended the run came while it was converted
  kUnfinished,  // begun beside the data set that failed, after it in scan order, not finished
  kNotBegun,    // the run ended before it (a failure, or a stop signal)
};

struct DataSetRecord {
  std::string folder;  // without its trailing "/"
  DataSetStatus status = DataSetStatus::kNotBegun;
  std::string error;  // the failure, for kFailed
  std::vector<WrittenFile> files;
  std::vector<NameRegistration> names;
  std::vector<std::string> warnings;
  double seconds = 0;
};

enum class RunStatus {
  kDone,         // every data set found was converted (or none was found)
  kFailed,       // a failure ended the run
  kRefused,      // no new pattern-data directory set, or the drive cannot be read
  kInterrupted,  // SIGINT or SIGTERM: the run ended after the data set under way
};

struct RunRecord {
  std::string root;
  std::string settingsDir;
  RunStatus status = RunStatus::kDone;
  int exitStatus = 0;
  int signal = 0;                       // the stop signal, for kInterrupted
  std::string error;                    // the failure or refusal, as printed
  bool searchComplete = true;           // false when a stop ended the search itself
  std::vector<DataSetRecord> dataSets;  // every data set found, in run order
  std::vector<WrittenFile> otherFiles;  // written outside any data set (start-up)
  std::vector<std::string> warnings;    // every warning of the run, in order
  double seconds = 0;

  std::size_t Converted() const;
  std::size_t NotConverted() const { return dataSets.size() - Converted(); }
  std::size_t NamesRegistered() const;
  std::size_t PatternsAdded() const;
  // Distinct files: one written by several data sets counts once.
  std::size_t FilesWritten() const;
};

// Builds the record while the run goes on: the front end's observer calls DataSetStarting and
// DataSetFinished, the layer conversion tells the registrations (put it in
// state.registrationSink), and Finish completes it once the run has ended, however it ended.
// All calls come from the run's thread.
//
// With several jobs, several data sets are under way at once, and the files the run writes are
// told apart by where they are: a file in the folder of a data set under way is that data
// set's; any other (a shared file of the pattern-data directory) is the data set begun last,
// whose title sheets and layers the run is converting, as only those steps write outside the
// data set's folder. A shared file's size is taken when the next data set begins, a data-set
// file's when its data set is finished: the sizes after the data set, as with one job.
class RunRecorder : public RegistrationSink {
 public:
  RunRecorder(ConversionState& state, RecordingFileSystem& files, std::string root);

  void DataSetStarting(const std::string& data_set_dir);
  // The oldest data set under way was finished.
  void DataSetFinished();
  void NameRegistered(const NameRegistration& registration) override;
  // The data set finished last; nothing before the first.
  const DataSetRecord* LastFinished() const {
    return record_.dataSets.empty() ? nullptr : &record_.dataSets.back();
  }

  // `error` is the failure or the refusal for kFailed and kRefused; the oldest data set begun
  // and not finished is the one that failed, any later one begun is unfinished.
  RunRecord Finish(RunStatus status, int exit_status, int signal, const std::string& error,
                   bool search_complete);

 private:
  struct UnderWay {
    DataSetRecord record;
    WrittenFiles written;
    // The sizes of its files outside its folder, taken when the next data set began.
    std::map<std::string, std::optional<std::int64_t>> sharedSizes;
    std::chrono::steady_clock::time_point start;
    std::size_t warningsAtStart = 0;
  };

  // Gives the changes written so far to the data sets they belong to.
  void TakeChanges();
  WrittenFile Examined(const std::string& path);
  void Close(DataSetStatus status, const std::string& error);

  ConversionState& state_;
  RecordingFileSystem& files_;
  std::chrono::steady_clock::time_point runStart_;
  WrittenFiles other_;             // written while no data set was under way
  std::deque<UnderWay> underWay_;  // in scan order
  RunRecord record_;
};

// Seconds since `start`.
double SecondsSince(std::chrono::steady_clock::time_point start);

// "0.4 s", "2 min 05 s", "1 h 02 min 05 s".
std::string DurationText(double seconds);
// "SIGINT", "SIGTERM", or the number.
std::string SignalName(int signal);

// The summary printed on standard error at the end of a run, several lines.
std::string SummaryText(const RunRecord& record, const std::string& report_path);

// The report: JSON Lines, one object per data set found and a last one with the totals (the
// README gives the fields).
std::string ReportText(const RunRecord& record);
// Writes the report to `path` through a temporary file beside it that takes its name at the
// end, so that `path` is either the previous file or the whole new report.
void WriteReportFile(FileSystem& fs, const std::string& path, const std::string& text);

}  // namespace v4
