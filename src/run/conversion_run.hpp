#pragma once

#include <cstddef>
#include <string>

#include "scan/drive_scan.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

// What the front end learns while a run goes on. Every call comes from the thread that runs
// the conversion (the one that called ConversionRun), also in a run with several jobs.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Once for every folder the scan visits.
  virtual void FolderScanned(const std::string& /*folder*/) {}
  // Before data set `index` (from 0) of `count` is converted. Calls come in scan order; with
  // several jobs, more data sets may begin before the ones begun have finished.
  virtual void DataSetStarting(std::size_t /*index*/, std::size_t /*count*/,
                               const std::string& /*data_set_dir*/) {}
  // In place of DataSetStarting, for a data set the run passes over before anything is written
  // for it: `why` is kInUse when another conversion has claimed its folder, kGone when the
  // folder is no longer there. Its warning is in the state's warnings already.
  virtual void DataSetPassedOver(std::size_t /*index*/, std::size_t /*count*/,
                                 const std::string& /*data_set_dir*/, FolderClaim::State /*why*/) {}
  // After data set `index` was converted in full and marked; in scan order.
  virtual void DataSetMarked(std::size_t /*index*/, std::size_t /*count*/,
                             const std::string& /*data_set_dir*/) {}
  // Only in a run that goes on past a data set's own failure (ConversionRun's `keep_going`):
  // data set `index` failed with `error` and is left without "X1.txt"; in scan order with
  // DataSetMarked.
  virtual void DataSetFailed(std::size_t /*index*/, std::size_t /*count*/,
                             const std::string& /*data_set_dir*/, const std::string& /*error*/) {}
  // Once the scan went to its end (it was not stopped): `reached_all` is false when it could
  // not reach a folder (see ScanFolder), so that more data sets may be there.
  virtual void SearchEnded(bool /*reached_all*/) {}
  // Asked after every folder the scan visits and before each data set: true ends the run
  // there (the data sets begun are finished).
  virtual bool StopRequested() { return false; }
  // Once, when another conversion is using the pattern directory this run needs
  // (PatternDirBusyMessage tells it): true waits until it is free, asking StopRequested while
  // the run waits; false ends the run with that message.
  virtual bool WaitingForPatternDir(const std::string& /*pattern_dir*/) { return true; }
};

struct RunOutcome {
  std::size_t found = 0;      // data sets the scan listed
  std::size_t converted = 0;  // data sets converted
  // Data sets passed over: claimed by another conversion, or gone.
  std::size_t passedOver = 0;
  // Data sets that failed and were gone past (only with `keep_going`).
  std::size_t failed = 0;
  bool stopped = false;  // the observer ended the run early
  // False when it ended the scan itself, or the scan could not reach a folder (see
  // ScanFolder): more may be there.
  bool searchComplete = true;
  // "変換が正常に終了しました。" when the scan found a data set, else
  // "変換データがありませんでした。" (UTF-8).
  std::string resultText;
};

// The scan of the run: fills state.dataSetList with the data sets below `root` in the order the
// run converts them, and state.warnings with what it passed over. Gives `stopped` when the
// observer asked it to stop. A dry run calls it alone.
ScanResult ScanDataSets(ConversionState& state, const std::string& root, RunObserver& observer);

// Before data set `index` of state.dataSetList begins: claims its folder for the run. A folder
// another conversion has claimed, or one that is gone, is passed over: its warning goes to
// state.warnings, the observer hears DataSetPassedOver, and outcome.passedOver counts it. Gives
// the claim; a failure to claim throws.
FolderClaim ClaimDataSet(ConversionState& state, std::size_t index, RunObserver& observer,
                         RunOutcome& outcome);

// The data sets a run converts at once unless told otherwise: one per processor core, at most 8.
unsigned DefaultJobs();
// The most jobs a front end accepts.
inline constexpr unsigned kMostJobs = 64;

// The conversion run over the folder tree below `root`: the scan, then for every data set
// found the title sheets and the data-set conversion. The run holds the pattern directory
// throughout (the hold start-up kept, or one taken here) and gives it up at its end. When it
// returns, every data set it counts as converted is durable. A failure throws ConversionError;
// what was written up to then stays.
//
// The data sets are converted by the scheduler (run/scheduler.hpp) with `jobs` workers; every
// file ends byte for byte the same for every `jobs`. A failure may leave data sets after the
// failing one begun, with files written and without "X1.txt" (doc/design.md, "The run").
//
// With `keep_going`, a data set whose failure is its own is left without "X1.txt", told by
// DataSetFailed, and the run goes on; a failure that is not (a RunWideError, one that changed
// the shared files first, one of a flush) ends it as without (doc/design.md, "Going on past a
// failure").
RunOutcome ConversionRun(ConversionState& state, const std::string& root, RunObserver& observer,
                         unsigned jobs = 1, bool keep_going = false);

}  // namespace v4
