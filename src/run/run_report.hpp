#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/errors.hpp"
#include "io/file_system.hpp"
#include "run/write_log.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

class UndoRecorder;

// What one command-line run did, data set by data set: the material of the summary on
// standard error and of the report file.

struct WrittenFile {
  std::string path;
  // Bytes after the data set; nothing when it is gone, or when no report was asked for (then
  // no file is examined).
  std::optional<std::int64_t> size;
  // Whether the run created the file (true) or changed one that was there (false), as the
  // run's undo recorder noted it; nothing without one.
  std::optional<bool> created;
};

enum class DataSetStatus {
  kConverted,
  kFailed,      // the failure that ended the run came while it was converted, or (going on past
                // failures) its own failure
  kUnfinished,  // begun beside the data set that failed, after it in scan order, not finished
  kNotBegun,    // the run ended before it (a failure, or a stop signal)
  kInUse,       // passed over: another conversion had claimed its folder
  kGone,        // passed over: its folder was removed or renamed after the search found it
};

// One data set, as it is closed: its line of the report, and the verbose line.
struct DataSetReport {
  std::string folder;  // without its trailing "/"
  DataSetStatus status = DataSetStatus::kNotBegun;
  std::string error;  // the failure, for kFailed
  std::vector<WrittenFile> files;
  std::vector<NameRegistration> names;
  std::vector<std::string> warnings;
  double seconds = 0;
};

enum class RunStatus {
  kDone,  // every data set found was converted (or none was found)
  // The run went to its end past data sets that failed on their own (--keep-going): the
  // others found were converted.
  kDoneWithFailures,
  kFailed,       // a failure ended the run
  kRefused,      // no new pattern-data directory set, or the drive cannot be read
  kInterrupted,  // SIGINT or SIGTERM: the run ended after the data set under way
};

// The totals of a run: what the summary shows and the last line of the report counts. Only
// counts, so that it stays as small on a drive of many data sets as on one of a few.
struct RunReport {
  std::string root;
  std::string runId;  // the id under which the run is kept to be taken back; empty: not kept
  std::string settingsDir;
  RunStatus status = RunStatus::kDone;
  int exitStatus = 0;
  int signal = 0;              // the stop signal, for kInterrupted
  std::string error;           // the failure or refusal, as printed
  bool searchComplete = true;  // false when a stop ended the search or it missed a folder
  // False when the search went to its end without reaching every folder (the warnings tell
  // which); searchComplete is false then too.
  bool searchReachedAll = true;
  std::size_t dataSetsFound = 0;
  std::size_t converted = 0;
  std::size_t failed = 0;
  std::size_t unfinished = 0;
  std::size_t inUse = 0;
  std::size_t gone = 0;
  std::size_t namesRegistered = 0;
  std::size_t patternsAdded = 0;
  // Distinct files: one written by several data sets counts once.
  std::size_t filesWritten = 0;
  std::vector<WrittenFile> otherFiles;  // written outside any data set (start-up)
  // The data sets that failed on their own and were gone past, in scan order, each with its
  // failure; the one whose failure ended the run is not among them.
  struct Failure {
    std::string folder;
    std::string error;
  };
  std::vector<Failure> failuresGonePast;
  std::size_t warnings = 0;  // every warning of the run
  double seconds = 0;

  std::size_t NotConverted() const { return dataSetsFound - converted; }
};

// Where a reporter hands what it closes: each data set as it is closed, then the totals. The
// command line's report writes them as they come.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void DataSetClosed(const DataSetReport& data_set) = 0;
  virtual void RunFinished(const RunReport& report, const std::vector<std::string>& warnings) = 0;
};

// Keeps the report while the run goes on: the front end's observer calls DataSetStarting and
// DataSetMarked, the layer conversion tells the registrations (put it in
// state.registrationSink), and Finish completes it once the run has ended, however it ended.
// All calls come from the run's thread.
//
// With several jobs, several data sets are under way at once. Every change the run's write views
// make carries the data set it was made for (its scan index, FileChange::dataSet), and so does
// every registration: each goes to that data set, whichever thread made it and whenever; a
// change made for no data set (start-up) belongs to none. A file outside the data set's folder
// (a shared file of the pattern-data directory) has its size taken when the next data set
// begins, a data-set file's when its data set is finished: the sizes after the data set, as
// with one job.
//
// The shared files that the layers change are the exception: they are written when the data
// sets that changed them are flushed, often while later ones are under way, so they are told
// by the run as each change is made (SharedFileChanged), with the size it gives them, and their
// writes, and those of the journal that makes such a write one unit, are not taken from the
// file system.
//
// Only the data sets under way are held. A data set closed leaves its counts and, with a
// report, its line, written at once; a file in its own folder is written by no other data set,
// so only the files outside the data sets' folders are kept, to count each once.
class RunReporter : public RegistrationSink {
 public:
  // `sink`: where each data set goes as it is closed; none: no file is examined.
  RunReporter(ConversionState& state, WriteLog& files, std::string root,
              ReportSink* sink = nullptr);

  // The data set at `index` of the scan's list begins.
  void DataSetStarting(std::size_t index, const std::string& data_set_dir);
  // A data set passed over before it began, with kInUse or kGone; its line is written at once.
  void DataSetPassedOver(const std::string& data_set_dir, DataSetStatus status);
  // The oldest data set under way was finished.
  void DataSetMarked();
  // The oldest data set under way failed with `error`, and the run went on.
  void DataSetFailed(const std::string& error);
  void NameRegistered(std::optional<std::size_t> data_set,
                      const NameRegistration& registration) override;
  void SharedFileChanged(std::optional<std::size_t> data_set, const std::string& path,
                         std::int64_t size) override;
  // The run's undo recorder, which tells for each file whether the run created it.
  void SetUndoRecorder(const UndoRecorder* undo) { undo_ = undo; }
  // The data set closed last; nothing before the first.
  const DataSetReport* LastClosed() const { return lastClosed_ ? &*lastClosed_ : nullptr; }

  // `error` is the failure or the refusal for kFailed and kRefused; the oldest data set begun
  // and not finished is the one that failed, any later one begun is unfinished. The data sets
  // the scan found after the last one begun are not begun. With a report, their lines and the
  // totals line go to it.
  RunReport Finish(RunStatus status, int exit_status, int signal, const std::string& error,
                   bool search_complete, bool search_reached_all = true);

 private:
  struct UnderWay {
    DataSetReport report;
    std::size_t index = 0;  // in the scan's list
    // Its folder as the changes of its files name it (see WithoutSeparator).
    std::string folder;
    WrittenFiles written;
    // The sizes of its files outside its folder, taken when the next data set began.
    std::map<std::string, std::optional<std::int64_t>> sharedSizes;
    std::chrono::steady_clock::time_point start;
    std::size_t warningsAtStart = 0;
  };

  // Gives the changes written so far to the data sets they were made for.
  void TakeChanges();
  // The data set under way at `index` of the scan's list; none when it is not under way.
  UnderWay* UnderWayAt(std::optional<std::size_t> index);
  // Whether a change of the file at `path` is told by SharedFileChanged, not by the file system.
  bool ToldOtherwise(const std::string& path) const;
  // What was written while no data set was under way.
  void TakeOtherFiles();
  // The file with its full path, and its size when a report will show it.
  WrittenFile Examined(const std::string& path);
  void Close(DataSetStatus status, const std::string& error);
  // Counts the data set closed and writes its line.
  void Count(const DataSetReport& data_set, std::size_t own_files);

  ConversionState& state_;
  WriteLog& files_;
  ReportSink* sink_;
  const UndoRecorder* undo_ = nullptr;
  std::chrono::steady_clock::time_point runStart_;
  WrittenFiles other_;             // written while no data set was under way
  std::deque<UnderWay> underWay_;  // in scan order
  // The same by their scan index; a deque keeps its elements in place as its ends change.
  std::unordered_map<std::size_t, UnderWay*> underWayByIndex_;
  std::size_t closed_ = 0;    // the data sets closed
  std::size_t reached_ = 0;   // the data sets begun or passed over: the first of the scan's list
  std::size_t ownFiles_ = 0;  // written in the folders of the data sets closed
  // Full paths written outside the folders of the data sets that wrote them, and start-up's.
  std::set<std::string> sharedFiles_;
  // The shared files told by SharedFileChanged, as the file system's changes name them.
  std::set<std::string> toldShared_;
  std::optional<DataSetReport> lastClosed_;
  RunReport report_;
};

// Seconds since `start`.
double SecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace v4
