#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pattern/recovery.hpp"
#include "run/run_threads.hpp"
#include "run/wait_times.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

// When a flush begins, and how many data sets may wait for one (doc/design.md, "The flush").
constexpr std::size_t kDataSetsPerFlush = 32;
constexpr std::size_t kUnmarkedAtMost = 4 * kDataSetsPerFlush;

// A data set converted in full, whose "X1.txt" a flush names: its context, the path of its
// "X1.txt.partial" and the path "X1.txt" takes (MarkerPath).
struct UnmarkedDataSet {
  DataSetContext context;
  std::string partial;
  std::string marker;
};

// The flush of a group of converted data sets, on a thread of its own while the lane goes on:
// the unit of the shared files collected so far, one drive sync, then the markers in
// scan order (doc/design.md, "The flush"). One flush is under way at a time.
class BackgroundFlush {
 public:
  // How a flush ended: the data sets marked, in order, and the failure that stopped it, if any.
  // A failure of the unit or of the drive sync marks none; one of a marker is the failure of
  // that data set, the data sets before it marked.
  struct Outcome {
    std::size_t marked = 0;
    std::exception_ptr failure;
  };

  // Its thread is started through `threads`, which must have joined it before this goes; asked
  // to stop, it finishes the flush it was given first. `times`, when given, is told how long
  // each part of a flush takes.
  BackgroundFlush(ConversionState& state, RunThreads& threads, WaitTimes* times = nullptr);

  // These are called by the lane alone.
  bool UnderWay() const { return underWay_; }
  // Under way and done: Finish does not wait.
  bool Done() const;
  std::size_t covers() const { return covers_; }
  // Begins a flush for `data_sets`, the oldest not yet marked, in scan order.
  void Start(std::vector<UnmarkedDataSet> data_sets);
  // Waits for the flush under way and tells how it ended. No flush is under way afterwards,
  // and the collected changes it wrote are settled (dropped from the copies when the unit or
  // the drive sync failed).
  Outcome Finish();

 private:
  struct Job {
    DataSetContext context;
    std::optional<SharedFileUnit> unit;
    std::vector<UnmarkedDataSet> dataSets;
  };

  void Work();
  void RequestStop();
  Outcome Flush(Job& job);

  ConversionState& state_;
  WaitTimes* times_;
  bool underWay_ = false;
  std::size_t covers_ = 0;
  // Between the lane and the flush's thread, guarded by mutex_.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Job> job_;  // given, not yet taken by the thread
  bool done_ = false;       // the job taken has ended, with outcome_ or failure_
  Outcome outcome_;
  std::exception_ptr failure_;  // the unit's or the drive flush's
  bool stopping_ = false;
};

}  // namespace v4
