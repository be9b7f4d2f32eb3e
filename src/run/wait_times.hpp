#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace v4 {

// What each thread of a run spends its time on, for tuning the scheduler (doc/design.md, "Where
// the time goes"). Off unless $V4CONVERT_WAIT_TIMES names a file: the scheduler then appends
// one table per run to it. Switched off, a span costs one test of a flag.
enum class Span : std::size_t {
  kLaneSteps,      // the lane: title sheets and layers of a data set
  kLaneReadAhead,  // the lane waits for the reading ahead of the folder it begins
  kLaneRoom,       // the lane waits at the limits of data sets under way and not finished
  kLaneMarkAll,    // the lane waits, before a code list is extended, for every data set begun
  kLaneFinish,     // the lane waits, after the last data set, for the workers and the flushes
  kWorkerSteps,    // a worker: the deferred files and the own files of a data set
  kWorkerIdle,     // a worker waits for a data set to be handed over
  kFlushUnit,      // the flush: the unit of the shared files
  kFlushSync,      // the flush: the drive sync
  kFlushMarkers,   // the flush: the "X1.txt" renames
  kFlushIdle,      // the flush waits to be given one
  kReadAheadWork,  // the reading ahead: listing and reading a folder
  kReadAheadIdle,  // the reading ahead waits for a folder to read
  kCount,
};

class WaitTimes {
 public:
  // On when $V4CONVERT_WAIT_TIMES is set and not empty.
  WaitTimes();
  WaitTimes(const WaitTimes&) = delete;
  WaitTimes& operator=(const WaitTimes&) = delete;

  // Adds the time from its making to its end to `span` (nothing without `times`).
  class Timed {
   public:
    Timed(WaitTimes* times, Span span)
        : times_(times != nullptr && times->on_ ? times : nullptr), span_(span) {
      if (times_) start_ = std::chrono::steady_clock::now();
    }
    ~Timed() {
      if (times_) times_->Add(span_, std::chrono::steady_clock::now() - start_);
    }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

   private:
    WaitTimes* times_;
    Span span_;
    std::chrono::steady_clock::time_point start_;
  };

  bool on() const { return on_; }
  // The table: per span the seconds in all, how often, and the seconds per thread of its kind
  // against the run's wall time. Written to the file named when on; nothing when off.
  void Report(unsigned jobs) const;

 private:
  void Add(Span span, std::chrono::steady_clock::duration took);

  bool on_ = false;
  std::string path_;
  std::chrono::steady_clock::time_point begun_;
  std::array<std::atomic<std::int64_t>, static_cast<std::size_t>(Span::kCount)> nanoseconds_{};
  std::array<std::atomic<std::int64_t>, static_cast<std::size_t>(Span::kCount)> counts_{};
};

}  // namespace v4
