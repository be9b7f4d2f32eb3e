#include "run/conversion_run.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "io/errors.hpp"
#include "io/messages.hpp"
#include "pattern/recovery.hpp"
#include "pattern/shared_copies.hpp"
#include "run/folder_read_ahead.hpp"
#include "run/messages.hpp"
#include "run/pattern_dir_lock.hpp"
#include "run/scheduler.hpp"
#include "run/startup.hpp"
#include "scan/drive_scan.hpp"

namespace v4 {

ScanResult ScanDataSets(ConversionState& state, const std::string& root, RunObserver& observer) {
  state.dataSetList.clear();
  return ScanFolder(
      state.fs, root, state.dataSetList,
      [&](const std::string& folder) {
        observer.FolderScanned(folder);
        return !observer.StopRequested();
      },
      &state.warnings);
}

FolderClaim ClaimDataSet(ConversionState& state, std::size_t index, RunObserver& observer,
                         RunOutcome& outcome) {
  const std::vector<std::string>& list = state.dataSetList;
  const std::string folder = DataSetFolder(list[index]);
  FolderClaim claim = state.dataSetFiles.ClaimFolder(folder);
  if (claim.state == FolderClaim::State::kClaimed) return claim;
  state.warnings.push_back(
      claim.state == FolderClaim::State::kInUse
          ? Tr("\"{1}\": another conversion is converting it; it is left for the next run",
               {folder})
          : Tr("\"{1}\": the data-set folder was removed or renamed after the search found it; "
               "it was passed over",
               {folder}));
  ++outcome.passedOver;
  observer.DataSetPassedOver(index, list.size(), list[index], claim.state);
  return claim;
}

namespace {

// The folder listings are kept while the data sets are converted (the scan lists each folder
// once anyway), and dropped when the run ends in any way.
class KeptListings {
 public:
  explicit KeptListings(FolderListingCache& listings) : listings_(listings) {
    listings_.Enable(true);
  }
  ~KeptListings() { listings_.Enable(false); }
  KeptListings(const KeptListings&) = delete;
  KeptListings& operator=(const KeptListings&) = delete;

 private:
  FolderListingCache& listings_;
};

// The run's changes are kept to be taken back from its first change to its end, however it
// ends (see UndoSink).
class UndoableRun {
 public:
  explicit UndoableRun(ConversionState& state, const std::string& root) : state_(state) {
    if (state.undoSink == nullptr || state.newPatternDir.empty()) return;
    // A unit of the shared files that another conversion left unfinished is settled before
    // the run record begins: what it keeps of them is then what this run found.
    RecoverSharedFiles(state);
    state.undoSink->RunBegins(NewPatternFolder(state), state.settingsDir, root);
    begun_ = true;
  }
  ~UndoableRun() {
    if (begun_) state_.undoSink->RunEnds(state_.warnings);
  }
  UndoableRun(const UndoableRun&) = delete;
  UndoableRun& operator=(const UndoableRun&) = delete;

 private:
  ConversionState& state_;
  bool begun_ = false;
};

}  // namespace

unsigned DefaultJobs() {
  // No count known is taken as one core.
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

RunOutcome ConversionRun(ConversionState& state, const std::string& root, RunObserver& observer,
                         unsigned jobs, bool keep_going) {
  // The front ends refuse these before they start a run; checked again here, before the first
  // write, since the drive or the directory may have changed since.
  if (IsReadOnlyDrive(state.fs, root)) throw ConversionError(ReadOnlyDriveMessage(root));
  if (!state.newPatternDir.empty() && !HasNewPatternFolder(state)) {
    throw ConversionError(NoNewPatternFolderMessage(state.fs, NewPatternFolder(state)));
  }
  RunOutcome outcome;
  PatternDirRelease release(state);
  if (!LockPatternDir(state, observer, true)) {
    outcome.stopped = true;
    outcome.searchComplete = false;
    outcome.resultText = kNothingFoundMessage;
    return outcome;
  }
  // Read the shared files anew under the lock: another conversion may have changed them since.
  state.patterns.shared.reset();
  UndoableRun undoable(state, root);
  // The reference files are held for this run only; those of a run before are not kept on.
  state.references = std::make_shared<ReferenceFiles>();
  // A stop asked for while the scan goes on ends the scan too: no data set has begun yet.
  const ScanResult scan = ScanDataSets(state, root, observer);
  outcome.found = state.dataSetList.size();
  if (scan.stopped) {
    outcome.stopped = true;
    outcome.searchComplete = false;
    outcome.resultText = outcome.found > 0 ? kConvertedMessage : kNothingFoundMessage;
    return outcome;
  }
  outcome.searchComplete = !scan.unreached;
  observer.SearchEnded(outcome.searchComplete);
  KeptListings kept(state.listings);
  // The layers' changes of the shared files are collected in the copies and written, as one
  // unit, when the data sets that made them are flushed: one unit for a group of data sets
  // costs what one data set's did.
  SharedChangeCollection changes(state);
  try {
    ConvertDataSets(state, observer, std::min(jobs, kMostJobs), outcome, keep_going);
  } catch (...) {
    changes.WriteAfterFailure();
    throw;
  }
  changes.Write();
  // Each data set's flush also made the "X1.txt" rename of the one before durable; this one
  // does it for the last (the scan keeps every data set on the drive's own file system).
  if (outcome.converted > 0) state.dataSetFiles.SyncFileSystemOf(state.dataSetDir);
  outcome.resultText = outcome.found > 0 ? kConvertedMessage : kNothingFoundMessage;
  return outcome;
}

}  // namespace v4
