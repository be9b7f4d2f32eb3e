#include "run/background_flush.hpp"

#include <optional>
#include <utility>

#include "convert/dataset/dataset_steps.hpp"
#include "pattern/recovery.hpp"
#include "pattern/shared_copies.hpp"

namespace v4 {

BackgroundFlush::BackgroundFlush(ConversionState& state, RunThreads& threads, WaitTimes* times)
    : state_(state), times_(times) {
  threads.Start([this] { Work(); }, [this] { RequestStop(); });
}

bool BackgroundFlush::Done() const {
  std::lock_guard lock(mutex_);
  return underWay_ && done_;
}

void BackgroundFlush::Start(std::vector<UnmarkedDataSet> data_sets) {
  std::optional<SharedFileUnit> unit = TakeCollectedChanges(state_);
  const std::size_t covers = data_sets.size();
  try {
    // The unit is written through a copy of the context: the file system and the pattern
    // directory, which the run does not change while it converts. The data sets' folders are
    // no longer used by any step.
    Job job{DataSetContext(state_), std::move(unit), std::move(data_sets)};
    {
      std::lock_guard lock(mutex_);
      job_.emplace(std::move(job));
      done_ = false;
    }
    changed_.notify_all();
  } catch (...) {
    SettleCollectedChanges(state_, false);
    throw;
  }
  underWay_ = true;
  covers_ = covers;
}

BackgroundFlush::Outcome BackgroundFlush::Flush(Job& job) {
  // A failure of these reaches Finish as the failure of the flush.
  if (job.unit) {
    WaitTimes::Timed timed(times_, Span::kFlushUnit);
    CommitSharedFileUnit(job.context, *job.unit);
  }
  {
    WaitTimes::Timed timed(times_, Span::kFlushSync);
    job.context.dataSetFiles.SyncFileSystemOf(job.dataSets.back().context.dataSetDir);
  }
  WaitTimes::Timed timed(times_, Span::kFlushMarkers);
  Outcome outcome;
  for (UnmarkedDataSet& data_set : job.dataSets) {
    try {
      MarkDataSet(data_set.context, data_set.partial, data_set.marker);
    } catch (...) {
      outcome.failure = std::current_exception();
      break;
    }
    ++outcome.marked;
  }
  return outcome;
}

void BackgroundFlush::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A flush given is made even when the run is ending: its data sets wait for it.
    {
      WaitTimes::Timed idle(times_, Span::kFlushIdle);
      changed_.wait(lock, [&] { return stopping_ || job_.has_value(); });
    }
    if (!job_) return;
    Job job = std::move(*job_);
    job_.reset();
    lock.unlock();
    Outcome outcome;
    std::exception_ptr failure;
    try {
      outcome = Flush(job);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    outcome_ = std::move(outcome);
    failure_ = failure;
    done_ = true;
    changed_.notify_all();
  }
}

void BackgroundFlush::RequestStop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

BackgroundFlush::Outcome BackgroundFlush::Finish() {
  covers_ = 0;
  underWay_ = false;
  Outcome outcome;
  std::exception_ptr failure;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_; });
    done_ = false;
    outcome = std::move(outcome_);
    failure = std::exchange(failure_, nullptr);
  }
  try {
    if (failure) std::rethrow_exception(failure);
    SettleCollectedChanges(state_, true);
    return outcome;
  } catch (...) {
    SettleCollectedChanges(state_, false);
    return Outcome{0, std::current_exception()};
  }
}

}  // namespace v4
