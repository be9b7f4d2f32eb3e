#include "app/background_flush.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include "pattern/recovery.hpp"
#include "pattern/shared_copies.hpp"

namespace v4 {

bool BackgroundFlush::Done() const {
  return future_.valid() && future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void BackgroundFlush::Start(std::size_t covers, const std::string& last_folder) {
  std::optional<SharedFileUnit> unit = TakeCollectedChanges(state_);
  try {
    // The unit is written through a copy of the context: the file system and the pattern
    // directory, which the run does not change while it converts.
    future_ = std::async(std::launch::async, [context = DataSetContext(state_),
                                              unit = std::move(unit), folder = last_folder] {
      if (unit) CommitSharedFileUnit(context, *unit);
      context.fs.SyncFileSystemOf(folder);
    });
  } catch (...) {
    SettleCollectedChanges(state_, false);
    throw;
  }
  covers_ = covers;
}

std::size_t BackgroundFlush::Finish() {
  const std::size_t covered = std::exchange(covers_, 0);
  try {
    future_.get();
  } catch (...) {
    SettleCollectedChanges(state_, false);
    throw;
  }
  SettleCollectedChanges(state_, true);
  return covered;
}

}  // namespace v4
