#include "run/scheduler.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/dataset/dataset_steps.hpp"
#include "convert/title/title_sheet.hpp"
#include "io/deferred_writes.hpp"
#include "io/errors.hpp"
#include "run/background_flush.hpp"
#include "run/folder_read_ahead.hpp"
#include "run/run_threads.hpp"
#include "run/startup.hpp"
#include "run/wait_times.hpp"

namespace v4 {
namespace {

// The data sets begun in one round of comparisons of the reference files and the folders the run
// only looks at: as many as one flush covers at least, whatever the jobs.
constexpr std::size_t kDataSetsPerBatch = kDataSetsPerFlush;

// Data sets under way at most, per worker thread, beyond kUnmarkedAtMost: enough that the
// workers still have data sets handed to them while those with their steps done wait for a slow
// drive sync (with 8 jobs, 128 left them idle a third of the time on a busy machine). Each holds
// its folder's claim, an open descriptor, so there are never more than kUnderWayAtMostEver.
constexpr std::size_t kUnderWayPerJob = 64;
constexpr std::size_t kUnderWayAtMostEver = 512;
// Data sets handed to the workers with their steps not yet done at most, per worker thread:
// enough to keep them busy, and few, since a stop finishes every data set begun.
constexpr std::size_t kPendingPerJob = 4;

// One data set between its start in the lane and its "X1.txt".
struct DataSet {
  DataSet(std::size_t scan_index, const DataSetContext& run) : index(scan_index), context(run) {}

  std::size_t index;
  DataSetContext context;
  std::string partial;  // "X1.txt.partial", written by the layer step
  std::string marker;   // where "X1.txt" goes, found by its worker once the steps are done
  // What the title sheets and the layer step wrote in the data set's folder, written by its
  // worker before the other steps.
  std::vector<DeferredFile> deferred;
  // Set by the lane before the data set is handed over, and by its worker under the workers'
  // mutex; read once StepsDone says so.
  bool stepsDone = false;
  // A failure before it: only what the lane wrote for it is written, its own files are not
  // converted.
  bool skipped = false;
  std::exception_ptr failure;
  // In a run that goes on past failures: `failure` is the data set's own, and the run goes on.
  bool ownFailure = false;
  // Its folder's claim, held until its "X1.txt" has its name.
  std::unique_ptr<FileLock> claim;
};

// The files of a data set's folder that the lane reads: the old title files and the layers.
// They are read ahead, so that the lane, which bounds the run, does not wait for them.
std::vector<std::string> LaneSources() {
  return {"titl1.txt", "titl2.txt", "titl21.txt", "titl3.txt",
          "titl4.txt", "titl5.txt", "g102.txt",   "N1A.TXT"};
}

// Whether `failure` may be the failing data set's own (doc/design.md, "Going on past a
// failure"): a ConversionError but a RunWideError. Anything else (memory, the system) is not.
bool MayBeOwnFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RunWideError&) {
    return false;
  } catch (const ConversionError&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string FailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return std::string();
  }
}

// In a run that goes on past failures: forwards what the layers tell of the shared files to
// the sink the run was given and notes that the lane's data set changed the copies.
class SharedChangeWatch final : public RegistrationSink {
 public:
  explicit SharedChangeWatch(ConversionState& state)
      : state_(state), inner_(state.registrationSink) {
    state_.registrationSink = this;
  }
  ~SharedChangeWatch() override { state_.registrationSink = inner_; }
  SharedChangeWatch(const SharedChangeWatch&) = delete;
  SharedChangeWatch& operator=(const SharedChangeWatch&) = delete;

  void NameRegistered(std::optional<std::size_t> data_set,
                      const NameRegistration& registration) override {
    changed = true;
    TellNameRegistered(inner_, data_set, registration);
  }
  void SharedFileChanged(std::optional<std::size_t> data_set, const std::string& path,
                         std::int64_t size) override {
    changed = true;
    if (inner_ != nullptr) inner_->SharedFileChanged(data_set, path, size);
  }

  bool changed = false;

 private:
  ConversionState& state_;
  RegistrationSink* inner_;
};

// The worker threads: each takes the oldest data set handed over and not yet taken and runs the
// steps of its own files. With no thread (one job) a data set handed over is converted at once
// on the caller's thread.
class Workers {
 public:
  // The threads are started through `threads`, which must have joined them before this goes.
  // Asked to stop, whatever ends the run, they finish the data sets taken, and take those not
  // yet taken still, as dropped (DropAfter).
  // With `keep_going`, a data set's own failure (MayBeOwnFailure) is no failure of the run.
  // With no thread, the files a data set's own steps create in its folder are written behind
  // (`behind`, none with threads).
  Workers(unsigned count, bool keep_going, RunThreads& threads, WaitTimes& times,
          WriteBehind* behind)
      : count_(count), keepGoing_(keep_going), times_(times), behind_(behind) {
    for (unsigned i = 0; i < count; ++i) threads.Start([this] { Work(); }, [this] { Stop(); });
    if (behind_ != nullptr) {
      behind_->Enable();
      try {
        threads.Start([this] { behind_->Serve(); }, [this] { behind_->Stop(); });
      } catch (...) {
        behind_->Stop();
        throw;
      }
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void Hand(DataSet& data_set) {
    if (count_ == 0) {
      Convert(data_set, false);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(&data_set);
      ++pending_;
    }
    handed_.notify_one();
  }

  // Waits while `count` or more data sets handed over have their steps not done; at once with no
  // thread.
  void WaitUntilPendingBelow(std::size_t count) {
    std::unique_lock lock(mutex_);
    stepsDone_.wait(lock, [&] { return pending_ < count; });
  }

  // True when the data sets handed over are converted on the caller's thread.
  bool Inline() const { return count_ == 0; }

  bool StepsDone(const DataSet& data_set) {
    std::lock_guard lock(mutex_);
    return data_set.stepsDone;
  }

  void WaitUntilStepsDone(const DataSet& data_set) {
    std::unique_lock lock(mutex_);
    stepsDone_.wait(lock, [&] { return data_set.stepsDone; });
  }

  // The scan index of the first data set that failed in a worker, its own failures aside in a
  // run that goes on past them; nothing while none has.
  std::optional<std::size_t> FirstFailure() {
    std::lock_guard lock(mutex_);
    return firstFailure_;
  }

  // The data sets after `index` not yet taken are not converted: a failure came before them.
  // What the lane wrote for them is still written, as it would be without holding it.
  void DropAfter(std::size_t index) {
    std::lock_guard lock(mutex_);
    for (DataSet* data_set : waiting_) {
      if (data_set->index > index) data_set->skipped = true;
    }
  }

 private:
  void Work() {
    for (;;) {
      DataSet* data_set = nullptr;
      bool skipped = false;
      {
        std::unique_lock lock(mutex_);
        WaitTimes::Timed idle(&times_, Span::kWorkerIdle);
        handed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        data_set = waiting_.front();
        waiting_.pop_front();
        skipped = data_set->skipped;
      }
      Convert(*data_set, skipped);
    }
  }

  // What the lane wrote for the data set, then, unless it is `skipped`, the steps of its own
  // files; the outcome goes to the data set under the lock.
  void Convert(DataSet& data_set, bool skipped) {
    std::exception_ptr failure;
    // The failure of a file written behind, which came before anything the steps did after it.
    std::exception_ptr behind_failure;
    bool own = false;
    try {
      WaitTimes::Timed steps(&times_, Span::kWorkerSteps);
      PinnedFolder folder(data_set.context.folderListings, data_set.context.dataSetDir);
      WrittenBehind behind(behind_, data_set.context.dataSetDir, behind_failure);
      WriteDeferredFiles(data_set.context.dataSetFiles, std::exchange(data_set.deferred, {}));
      if (!skipped) {
        ConvertDataSetFiles(data_set.context);
        data_set.marker = MarkerPath(data_set.context);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (behind_failure) failure = behind_failure;
    // A data set dropped after a failure before it adds no failure of its own.
    if (skipped) failure = nullptr;
    own = failure && keepGoing_ && MayBeOwnFailure(failure);
    {
      std::lock_guard lock(mutex_);
      data_set.failure = failure;
      data_set.ownFailure = own;
      data_set.stepsDone = true;
      if (count_ != 0) --pending_;
      if (failure && !own && (!firstFailure_ || data_set.index < *firstFailure_)) {
        firstFailure_ = data_set.index;
      }
    }
    stepsDone_.notify_all();
  }

  // Writes behind for the steps in its scope; at its end every file is written, and the
  // failure of one is given to `failure`.
  class WrittenBehind {
   public:
    WrittenBehind(WriteBehind* behind, const std::string& folder, std::exception_ptr& failure)
        : behind_(behind), failure_(failure) {
      if (behind_ != nullptr) behind_->Begin(folder);
    }
    ~WrittenBehind() {
      if (behind_ != nullptr) failure_ = behind_->End();
    }
    WrittenBehind(const WrittenBehind&) = delete;
    WrittenBehind& operator=(const WrittenBehind&) = delete;

   private:
    WriteBehind* behind_;
    std::exception_ptr& failure_;
  };

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // Those not yet taken are taken still, and only what the lane wrote for them is written.
      for (DataSet* data_set : waiting_) data_set->skipped = true;
    }
    handed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable handed_;
  std::condition_variable stepsDone_;
  std::deque<DataSet*> waiting_;
  std::optional<std::size_t> firstFailure_;
  std::size_t pending_ = 0;  // handed to the threads, steps not yet done
  bool stopping_ = false;
  const unsigned count_;
  const bool keepGoing_;
  WaitTimes& times_;
  WriteBehind* const behind_;
};

class Scheduler {
 public:
  Scheduler(ConversionState& state, RunObserver& observer, unsigned jobs, RunOutcome& outcome,
            bool keep_going)
      : state_(state),
        observer_(observer),
        outcome_(outcome),
        jobs_(jobs),
        underWayAtMost_(std::max<std::size_t>(
            kUnmarkedAtMost, std::min<std::size_t>(kUnderWayPerJob * jobs, kUnderWayAtMostEver))),
        pendingAtMost_(kPendingPerJob * jobs),
        flushAtLeast_(std::max<std::size_t>(kDataSetsPerFlush, jobs)),
        workers_(jobs > 1 ? jobs : 0, keep_going, threads_, times_,
                 jobs > 1 ? nullptr : &state.writeBehind),
        flush_(state, threads_, &times_),
        // With one job every file of the next folders is read ahead, as the lane converts them
        // all; with several only those the lane reads.
        ahead_(state.listings, state.readAhead,
               jobs > 1 ? LaneSources() : std::vector<std::string>{}, threads_, &times_) {
    state_.beforeListExtended = [this] {
      MarkAllBegun();
      laneExtendedList_ = true;
    };
    if (keep_going) watch_.emplace(state_);
  }
  // Every thread is joined here, before any part it works on goes, however the run ended.
  ~Scheduler() {
    threads_.StopAndJoin();
    state_.beforeListExtended = nullptr;
    times_.Report(jobs_);
  }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void Run() {
    const std::vector<std::string>& list = state_.dataSetList;
    std::size_t requested = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (FailureSeen()) break;
      if (observer_.StopRequested()) {
        outcome_.stopped = true;
        break;
      }
      if (!MakeRoom()) break;
      for (; requested < std::min(list.size(), i + 1 + kFoldersReadAhead); ++requested) {
        ahead_.Request(DataSetFolder(list[requested]));
      }
      FolderClaim claim;
      std::exception_ptr claim_failure;
      try {
        claim = ClaimDataSet(state_, i, observer_, outcome_);
      } catch (...) {
        claim_failure = std::current_exception();
      }
      if (!claim_failure && claim.state != FolderClaim::State::kClaimed) {
        const std::string folder = DataSetFolder(list[i]);
        ahead_.Take(folder);
        state_.readAhead.Discard(folder);
        continue;
      }
      observer_.DataSetStarting(i, list.size(), list[i]);
      if (!Begin(i, std::move(claim.lock), claim_failure)) break;
      MarkFlushed(false);
      StartFlush(flushAtLeast_);
    }
    FinishBegun();
  }

 private:
  bool FailureSeen() { return workers_.FirstFailure().has_value(); }

  // After a data set's own failure, whether the run may go on: the new pattern-data folder is
  // still there and the drive not read-only (else every data set after it would fail too).
  bool RunMayGoOn(const DataSet& data_set) {
    try {
      return HasNewPatternFolder(state_) &&
             !IsReadOnlyDrive(state_.fs, data_set.context.dataSetDir);
    } catch (...) {
      return false;
    }
  }

  // In a run that goes on past failures, with no flush under way: the oldest data sets under
  // way that failed on their own are told, in scan order, and let go (claim and all), unless
  // the run may not go on after one, whose failure then ends it.
  void PassFailedFront() {
    while (!underWay_.empty() && workers_.StepsDone(*underWay_.front()) &&
           underWay_.front()->ownFailure) {
      DataSet& data_set = *underWay_.front();
      if (!RunMayGoOn(data_set)) Throw(data_set);
      ++outcome_.failed;
      observer_.DataSetFailed(data_set.index, state_.dataSetList.size(),
                              state_.dataSetList[data_set.index], FailureText(data_set.failure));
      if (state_.undoSink != nullptr) {
        state_.undoSink->DataSetDone(state_.dataSetList[data_set.index]);
      }
      underWay_.pop_front();
    }
  }

  // Waits while the data sets under way are as many as may be, marking those whose steps are
  // done, and while the workers have as many data sets with steps not done as they may. False once
  // a data set has failed.
  bool MakeRoom() {
    WaitTimes::Timed waiting(&times_, Span::kLaneRoom);
    if (!workers_.Inline()) {
      workers_.WaitUntilPendingBelow(pendingAtMost_);
      // Those whose steps were done meanwhile may make a flush.
      MarkFlushed(false);
      StartFlush(flushAtLeast_);
    }
    while (underWay_.size() >= underWayAtMost_ && !FailureSeen()) {
      // The flush under way frees the data sets it covers; the lane goes on as soon as there
      // is room, while the next flush is made.
      if (flush_.UnderWay()) {
        MarkFlushed(true);
        continue;
      }
      const std::size_t wanted = std::min(flushAtLeast_, underWay_.size());
      for (std::size_t k = 0; k < wanted; ++k) {
        workers_.WaitUntilStepsDone(*underWay_[k]);
        if (underWay_[k]->failure) break;
      }
      StartFlush(1);
    }
    return !FailureSeen();
  }

  // The steps of the shared files for data set `index`, in the lane; then its own files go to
  // a worker. False when they failed.
  bool Begin(std::size_t index, std::unique_ptr<FileLock> claim,
             const std::exception_ptr& claim_failure) {
    const std::string& entry = state_.dataSetList[index];
    state_.dataSetDir = DataSetFolder(entry);
    state_.dataSetIndex = index;
    bool taken = false;
    {
      WaitTimes::Timed waiting(&times_, Span::kLaneReadAhead);
      taken = ahead_.Take(state_.dataSetDir);
    }
    if (!taken) state_.listings.Forget(state_.dataSetDir);
    // The reference files and the folders only looked at are compared once per batch of data
    // sets (doc/design.md, section 5).
    if (begun_++ % kDataSetsPerBatch == 0) state_.NextStampRound();
    std::string partial;
    std::exception_ptr failure;
    laneExtendedList_ = false;
    if (watch_) watch_->changed = false;
    // The files these steps write in the data set's folder are deferred, and written by the worker.
    state_.dataSetWrites.Defer();
    try {
      // One hold for the lane's steps, so the data set's folder is listed once for them.
      if (claim_failure) std::rethrow_exception(claim_failure);
      WaitTimes::Timed steps(&times_, Span::kLaneSteps);
      PinnedFolder folder(state_.folderListings, state_.dataSetDir);
      ReadOldTitleSheet(state_);
      WriteNewTitleSheet(state_);
      partial = ConvertLayerStep(state_);
    } catch (...) {
      failure = std::current_exception();
    }
    std::vector<DeferredFile> deferred = state_.dataSetWrites.TakeDeferred();
    // What was read ahead serves the lane's steps; with one job it serves the own files too.
    if (!workers_.Inline() || failure) state_.readAhead.Discard(state_.dataSetDir);
    // The context as the steps of the own files find the run's after the layer step.
    underWay_.push_back(std::make_unique<DataSet>(index, state_));
    DataSet& data_set = *underWay_.back();
    data_set.partial = std::move(partial);
    data_set.claim = std::move(claim);
    if (failure) {
      // What the steps wrote before they failed is written as with one job; a failure to
      // write it came first.
      try {
        WriteDeferredFiles(state_.dataSetFiles, deferred);
      } catch (...) {
        failure = std::current_exception();
      }
      data_set.failure = failure;
      data_set.stepsDone = true;
      // Gone past only when the lane's steps left the shared files as before the data set:
      // a code-list entry is written at once, and the copies' changes count for the data
      // sets after it.
      if (watch_ && !watch_->changed && !laneExtendedList_ && MayBeOwnFailure(failure) &&
          RunMayGoOn(data_set)) {
        data_set.ownFailure = true;
        return true;
      }
      return false;
    }
    data_set.deferred = std::move(deferred);
    data_set.context.beginWritingOnClose = !workers_.Inline();
    workers_.Hand(data_set);
    if (workers_.Inline()) state_.readAhead.Discard(state_.dataSetDir);
    return true;
  }

  // The oldest data sets under way whose steps are all done without failure, when they are at
  // least `at_least`: one drive sync makes all their files durable, then they are marked in
  // scan order. Waits for the flush.
  void MarkReady(std::size_t at_least) {
    MarkFlushed(true);
    StartFlush(at_least);
    MarkFlushed(true);
  }

  // When no flush is under way and at least `at_least` of the oldest data sets have done every
  // step without failure: a flush for all of those, on a thread of its own,
  // while the lane goes on. The scan keeps every data set on the drive's own file system, so one
  // drive sync makes all their files durable; it also makes the data sets marked before durable.
  void StartFlush(std::size_t at_least) {
    if (flush_.UnderWay()) return;
    PassFailedFront();
    std::size_t ready = 0;
    while (ready < underWay_.size() && workers_.StepsDone(*underWay_[ready]) &&
           !underWay_[ready]->failure && !underWay_[ready]->skipped) {
      ++ready;
    }
    if (ready == 0 || ready < at_least) return;
    // The changes of the shared files that the lane collected so far go with the flush: those of
    // the data sets it covers, and perhaps of some after them.
    std::vector<UnmarkedDataSet> data_sets;
    data_sets.reserve(ready);
    for (std::size_t k = 0; k < ready; ++k) {
      data_sets.push_back({underWay_[k]->context, underWay_[k]->partial, underWay_[k]->marker});
    }
    flush_.Start(std::move(data_sets));
  }

  // Once the flush under way is done (waited for when `wait`): the data sets it marked are
  // told and let go, in scan order. A failure of the flush is the failure of the oldest, a
  // marker's that of its data set.
  void MarkFlushed(bool wait) {
    if (!flush_.UnderWay() || (!wait && !flush_.Done())) return;
    const BackgroundFlush::Outcome done = flush_.Finish();
    for (std::size_t k = 0; k < done.marked; ++k) {
      const DataSet& data_set = *underWay_.front();
      ++outcome_.converted;
      observer_.DataSetMarked(data_set.index, state_.dataSetList.size(),
                              state_.dataSetList[data_set.index]);
      if (state_.undoSink != nullptr) {
        state_.undoSink->DataSetDone(state_.dataSetList[data_set.index]);
      }
      underWay_.pop_front();
    }
    if (done.failure) {
      DataSet& data_set = *underWay_.front();
      data_set.failure = done.failure;
      data_set.ownFailure = false;
      Throw(data_set);
    }
    PassFailedFront();
  }

  // Before the lane's title sheets extend a code list: every data set begun before the one in
  // the lane has its steps done and is marked (see ConversionState::beforeListExtended). When
  // one of them failed, its failure ends the lane's data set too; the run then ends with it.
  // A data set that failed on its own is let go and ends nothing.
  void MarkAllBegun() {
    WaitTimes::Timed waiting(&times_, Span::kLaneMarkAll);
    for (const std::unique_ptr<DataSet>& data_set : underWay_) {
      workers_.WaitUntilStepsDone(*data_set);
      if (EndsRun(*data_set)) break;
    }
    while (!underWay_.empty() && !EndsRun(*underWay_.front())) MarkReady(1);
    if (!underWay_.empty()) std::rethrow_exception(underWay_.front()->failure);
  }

  // Once the steps of `data_set` are done: whether it failed so that the run ends.
  static bool EndsRun(const DataSet& data_set) { return data_set.failure && !data_set.ownFailure; }

  // After the last data set begun: every one of them is marked in scan order, up to the first
  // that failed, whose failure is then thrown.
  void FinishBegun() {
    WaitTimes::Timed waiting(&times_, Span::kLaneFinish);
    if (std::optional<std::size_t> failed = workers_.FirstFailure()) workers_.DropAfter(*failed);
    // All of them waited for first, so that one flush covers as many as it can.
    for (const std::unique_ptr<DataSet>& data_set : underWay_) {
      workers_.WaitUntilStepsDone(*data_set);
      if (EndsRun(*data_set)) break;
    }
    while (!underWay_.empty()) {
      workers_.WaitUntilStepsDone(*underWay_.front());
      if (EndsRun(*underWay_.front())) Throw(*underWay_.front());
      MarkReady(1);
    }
  }

  // The failure of `data_set`, as the run with one thread ends with it. The workers still
  // converting later data sets are waited for as the exception leaves the run.
  [[noreturn]] void Throw(const DataSet& data_set) {
    workers_.DropAfter(data_set.index);
    state_.dataSetDir = data_set.context.dataSetDir;
    std::rethrow_exception(data_set.failure);
  }

  ConversionState& state_;
  RunObserver& observer_;
  RunOutcome& outcome_;
  const unsigned jobs_;
  const std::size_t underWayAtMost_;
  // The data sets begun so far.
  std::size_t begun_ = 0;
  const std::size_t pendingAtMost_;
  const std::size_t flushAtLeast_;
  // Before the threads, which add to it until they are joined.
  WaitTimes times_;
  // Every thread of the run: the workers, the flush's and the reading ahead's.
  RunThreads threads_;
  // In scan order: begun and not yet given their "X1.txt". The workers hold pointers into it.
  std::deque<std::unique_ptr<DataSet>> underWay_;
  Workers workers_;
  // For the `flush_.covers()` oldest data sets.
  BackgroundFlush flush_;
  FolderReadAhead ahead_;
  // In a run that goes on past failures: what tells whether the lane's data set changed the
  // copies of the shared files, and whether its title sheets extended a code list.
  std::optional<SharedChangeWatch> watch_;
  bool laneExtendedList_ = false;
};

}  // namespace

void ConvertDataSets(ConversionState& state, RunObserver& observer, unsigned jobs,
                     RunOutcome& outcome, bool keep_going) {
  Scheduler(state, observer, std::max(jobs, 1u), outcome, keep_going).Run();
}

}  // namespace v4
