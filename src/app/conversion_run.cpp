#include "app/conversion_run.hpp"

#include <algorithm>
#include <thread>

#include "app/messages.hpp"
#include "app/parallel_run.hpp"
#include "app/pattern_dir_lock.hpp"
#include "convert/dataset/dataset_steps.hpp"
#include "convert/title/title_sheet.hpp"
#include "scan/drive_scan.hpp"

namespace v4 {

bool ScanDataSets(ConversionState& state, const std::string& root, RunObserver& observer) {
  state.dataSetList.clear();
  return ScanFolder(
      state.fs, root, state.dataSetList,
      [&](const std::string& folder) {
        observer.FolderScanned(folder);
        return !observer.StopRequested();
      },
      &state.warnings);
}

namespace {

// The data sets one after the other, each converted in full before the next begins.
void ConvertDataSetsInOrder(ConversionState& state, RunObserver& observer, RunOutcome& outcome) {
  for (std::size_t i = 0; i < state.dataSetList.size(); ++i) {
    if (observer.StopRequested()) {
      outcome.stopped = true;
      break;
    }
    const std::string& entry = state.dataSetList[i];
    observer.DataSetStarting(i, state.dataSetList.size(), entry);
    state.dataSetDir = entry.substr(0, entry.size() - 1);
    ReadOldTitleSheet(state);
    WriteNewTitleSheet(state);
    ConvertDataSet(state);
    ++outcome.converted;
    observer.DataSetFinished(i, state.dataSetList.size(), entry);
  }
}

}  // namespace

unsigned DefaultJobs() {
  // No count known is taken as one core.
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

RunOutcome ConversionRun(ConversionState& state, const std::string& root, RunObserver& observer,
                         unsigned jobs) {
  RunOutcome outcome;
  PatternDirRelease release(state);
  if (!HoldPatternDir(state, observer, true)) {
    outcome.stopped = true;
    outcome.searchComplete = false;
    outcome.resultText = kNothingFoundMessage;
    return outcome;
  }
  // Read the shared files anew under the hold: another conversion may have changed them since.
  state.patterns.shared.reset();
  // The reference files are held for this run only; those of a run before are not kept on.
  state.references = std::make_shared<ReferenceFiles>();
  // A stop asked for while the scan goes on ends the scan too: no data set has begun yet.
  bool scanned = ScanDataSets(state, root, observer);
  outcome.found = state.dataSetList.size();
  if (!scanned) {
    outcome.stopped = true;
    outcome.searchComplete = false;
    outcome.resultText = outcome.found > 0 ? kConvertedMessage : kNothingFoundMessage;
    return outcome;
  }
  if (jobs > 1) {
    ConvertDataSetsInParallel(state, observer, std::min(jobs, kMostJobs), outcome);
  } else {
    ConvertDataSetsInOrder(state, observer, outcome);
  }
  // Each data set's flush also made the "X1.txt" rename of the one before durable; this one
  // does it for the last (the scan keeps every data set on the drive's own file system).
  if (outcome.converted > 0) state.fs.SyncFileSystemOf(state.dataSetDir);
  outcome.resultText = outcome.found > 0 ? kConvertedMessage : kNothingFoundMessage;
  return outcome;
}

}  // namespace v4
