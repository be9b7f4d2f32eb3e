#pragma once

#include <cstddef>
#include <future>
#include <string>

#include "state/conversion_state.hpp"

namespace v4 {

// Data sets converted in full before a flush of the drive is begun for them. A flush costs
// about the same whether it covers one data set or many, and while it runs it slows every file
// the run creates, so one per 32 data sets, not per few.
constexpr std::size_t kDataSetsPerFlush = 32;
// Data sets converted or begun and not yet marked at most: the run waits for a flush then, so
// that a stop, a failure or a kill leaves no more than these to convert again.
constexpr std::size_t kUnmarkedAtMost = 4 * kDataSetsPerFlush;

// The flush that makes a group of converted data sets durable before their "X1.txt" take their
// names, on a thread of its own while the run goes on: first the changes of the shared files
// collected so far, as one unit (TakeCollectedChanges), then one flush of the drive (the scan
// keeps every data set on the drive's own file system, so one covers them all, and the
// "X1.txt" named before too). One flush is under way at a time; it covers the `covers()`
// oldest data sets not yet marked. A flush still under way when this goes is waited for.
class BackgroundFlush {
 public:
  explicit BackgroundFlush(ConversionState& state) : state_(state) {}

  bool UnderWay() const { return future_.valid(); }
  // Under way and done: Finish does not wait.
  bool Done() const;
  std::size_t covers() const { return covers_; }

  // Begins a flush for `covers` data sets, the last of which is converted in `last_folder`.
  void Start(std::size_t covers, const std::string& last_folder);
  // Waits for the flush under way and gives the number of data sets it covered; throws its
  // failure. Either way no flush is under way afterwards, and the collected changes it wrote
  // are settled (dropped from the copies when the flush failed).
  std::size_t Finish();

 private:
  ConversionState& state_;
  std::future<void> future_;
  std::size_t covers_ = 0;
};

}  // namespace v4
