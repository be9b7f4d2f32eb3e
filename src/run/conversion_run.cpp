#include "run/conversion_run.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <thread>
#include <utility>

#include "convert/dataset/dataset_steps.hpp"
#include "convert/title/title_sheet.hpp"
#include "io/errors.hpp"
#include "io/messages.hpp"
#include "pattern/shared_copies.hpp"
#include "run/background_flush.hpp"
#include "run/folder_read_ahead.hpp"
#include "run/messages.hpp"
#include "run/parallel_run.hpp"
#include "run/pattern_dir_lock.hpp"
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
  FolderClaim claim = state.fs.ClaimFolder(folder);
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
    listings_.Keep(true);
  }
  ~KeptListings() { listings_.Keep(false); }
  KeptListings(const KeptListings&) = delete;
  KeptListings& operator=(const KeptListings&) = delete;

 private:
  FolderListingCache& listings_;
};

// The data sets one after the other, each converted in full before the next begins. Their
// "X1.txt" wait for a flush: once kDataSetsPerFlush are converted, a flush for them (with the
// changes of the shared files collected so far, as one unit) runs on a thread of its own while
// the next data sets are converted, and their markers take their names once it is done. The
// markers of all data sets converted are also named, waiting for the flush, at the end, at a
// stop, at a failure for those converted before it, and before a title sheet extends a code
// list (see ConversionState::beforeListExtended).
class InOrderRun {
 public:
  InOrderRun(ConversionState& state, RunObserver& observer, RunOutcome& outcome)
      : state_(state), observer_(observer), outcome_(outcome) {
    state_.beforeListExtended = [this] { NameMarkers(); };
  }
  ~InOrderRun() { state_.beforeListExtended = nullptr; }
  InOrderRun(const InOrderRun&) = delete;
  InOrderRun& operator=(const InOrderRun&) = delete;

  void Run() {
    const std::vector<std::string>& list = state_.dataSetList;
    // Every file of the next few data-set folders is read ahead on a thread of its own.
    FolderReadAhead ahead(state_.listings, state_.readAhead, {});
    std::size_t requested = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (observer_.StopRequested()) {
        outcome_.stopped = true;
        break;
      }
      for (; requested < std::min(list.size(), i + 1 + kFoldersReadAhead); ++requested) {
        ahead.Request(DataSetFolder(list[requested]));
      }
      const std::string folder = DataSetFolder(list[i]);
      FolderClaim claim;
      std::exception_ptr claim_failure;
      try {
        claim = ClaimDataSet(state_, i, observer_, outcome_);
      } catch (...) {
        claim_failure = std::current_exception();
      }
      if (!claim_failure && claim.state != FolderClaim::State::kClaimed) {
        ahead.Take(folder);
        state_.readAhead.Discard(folder);
        continue;
      }
      observer_.DataSetStarting(i, list.size(), list[i]);
      state_.dataSetDir = folder;
      if (!ahead.Take(state_.dataSetDir)) state_.listings.Forget(state_.dataSetDir);
      state_.NextStampRound();
      std::string partial;
      std::string marker;
      try {
        if (claim_failure) std::rethrow_exception(claim_failure);
        // One hold for all the data set's steps, so its folder is listed once.
        HeldFolder held(state_.folderListings, state_.dataSetDir);
        ReadOldTitleSheet(state_);
        WriteNewTitleSheet(state_);
        partial = ConvertLayerStep(state_);
        ConvertDataSetFiles(state_);
        marker = MarkerPath(state_);
      } catch (...) {
        // Those converted before it are finished, as when each was marked at once; unless the
        // failure was one of their markers (named before a code list was extended), which then
        // names its data set.
        if (markerFailed_) throw;
        const std::exception_ptr failure = std::current_exception();
        const std::string failed = state_.dataSetDir;
        NameMarkers();
        state_.dataSetDir = failed;
        std::rethrow_exception(failure);
      }
      state_.readAhead.Discard(state_.dataSetDir);
      converted_.push_back(
          Converted{i, {state_, std::move(partial), std::move(marker)}, std::move(claim.lock)});
      NameFlushed(converted_.size() >= kUnmarkedAtMost);
      if (converted_.size() - flush_.covers() >= kDataSetsPerFlush) StartFlush();
    }
    NameMarkers();
  }

 private:
  struct Converted {
    std::size_t index;
    UnmarkedDataSet marker;  // its context, "X1.txt.partial" and where "X1.txt" goes
    // Its folder's claim, held until its "X1.txt" has its name: until then another conversion
    // would take it for one still to convert.
    std::unique_ptr<FileLock> claim;
  };

  // Every data set converted and not yet marked gets its "X1.txt": after the flush under way,
  // one more for those it does not cover.
  void NameMarkers() {
    NameFlushed(true);
    StartFlush();
    NameFlushed(true);
  }

  // When no flush is under way: one for the data sets converted and not yet marked (with the
  // changes of the shared files collected so far: theirs, and perhaps the one's under way).
  void StartFlush() {
    if (flush_.UnderWay() || converted_.empty()) return;
    std::vector<UnmarkedDataSet> data_sets;
    data_sets.reserve(converted_.size());
    for (const Converted& data_set : converted_) {
      data_sets.push_back(data_set.marker);
    }
    flush_.Start(std::move(data_sets));
  }

  // Once the flush under way is done (waited for when `wait`): the data sets whose "X1.txt" it
  // named are finished, in scan order. A failure of the flush is the failure of the first data
  // set it covers, a marker's that of its data set; state_.dataSetDir then names that one.
  void NameFlushed(bool wait) {
    if (!flush_.UnderWay() || (!wait && !flush_.Done())) return;
    const BackgroundFlush::Outcome done = flush_.Finish();
    for (std::size_t k = 0; k < done.named; ++k) {
      const Converted& data_set = converted_.front();
      ++outcome_.converted;
      const std::vector<std::string>& list = state_.dataSetList;
      observer_.DataSetFinished(data_set.index, list.size(), list[data_set.index]);
      converted_.pop_front();
    }
    if (done.failure) {
      markerFailed_ = true;
      state_.dataSetDir = converted_.front().marker.context.dataSetDir;
      std::rethrow_exception(done.failure);
    }
  }

  ConversionState& state_;
  RunObserver& observer_;
  RunOutcome& outcome_;
  std::deque<Converted> converted_;  // in scan order, not yet marked
  // For the `flush_.covers()` oldest of converted_; waited for before they go.
  BackgroundFlush flush_{state_};
  // Set when a flush or a marker failed.
  bool markerFailed_ = false;
};

}  // namespace

unsigned DefaultJobs() {
  // No count known is taken as one core.
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

RunOutcome ConversionRun(ConversionState& state, const std::string& root, RunObserver& observer,
                         unsigned jobs) {
  // The front ends refuse these before they start a run; checked again here, before the first
  // write, since the drive or the directory may have changed since.
  if (IsReadOnlyDrive(state.fs, root)) throw ConversionError(ReadOnlyDriveMessage(root));
  if (!state.newPatternDir.empty() && !HasNewPatternFolder(state)) {
    throw ConversionError(NoNewPatternFolderMessage(state.fs, NewPatternFolder(state)));
  }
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
    if (jobs > 1) {
      ConvertDataSetsInParallel(state, observer, std::min(jobs, kMostJobs), outcome);
    } else {
      InOrderRun(state, observer, outcome).Run();
    }
  } catch (...) {
    changes.WriteAfterFailure();
    throw;
  }
  changes.Write();
  // Each data set's flush also made the "X1.txt" rename of the one before durable; this one
  // does it for the last (the scan keeps every data set on the drive's own file system).
  if (outcome.converted > 0) state.fs.SyncFileSystemOf(state.dataSetDir);
  outcome.resultText = outcome.found > 0 ? kConvertedMessage : kNothingFoundMessage;
  return outcome;
}

}  // namespace v4
