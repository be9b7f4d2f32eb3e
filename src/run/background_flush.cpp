#include "run/background_flush.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include "convert/dataset/dataset_steps.hpp"
#include "pattern/recovery.hpp"
#include "pattern/shared_copies.hpp"

namespace v4 {

bool BackgroundFlush::Done() const {
  return future_.valid() && future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void BackgroundFlush::Start(std::vector<UnmarkedDataSet> data_sets) {
  std::optional<SharedFileUnit> unit = TakeCollectedChanges(state_);
  const std::size_t covers = data_sets.size();
  try {
    // The unit is written through a copy of the context: the file system and the pattern
    // directory, which the run does not change while it converts. The data sets' folders are
    // no longer used by any step.
    future_ =
        std::async(std::launch::async, [context = DataSetContext(state_), unit = std::move(unit),
                                        data_sets = std::move(data_sets)]() mutable {
          // A failure of these reaches Finish through the future.
          if (unit) CommitSharedFileUnit(context, *unit);
          context.fs.SyncFileSystemOf(data_sets.back().context.dataSetDir);
          Outcome outcome;
          for (UnmarkedDataSet& data_set : data_sets) {
            try {
              NameDataSetMarker(data_set.context, data_set.partial, data_set.marker);
            } catch (...) {
              outcome.failure = std::current_exception();
              break;
            }
            ++outcome.named;
          }
          return outcome;
        });
  } catch (...) {
    SettleCollectedChanges(state_, false);
    throw;
  }
  covers_ = covers;
}

BackgroundFlush::Outcome BackgroundFlush::Finish() {
  covers_ = 0;
  try {
    Outcome outcome = future_.get();
    SettleCollectedChanges(state_, true);
    return outcome;
  } catch (...) {
    SettleCollectedChanges(state_, false);
    return Outcome{0, std::current_exception()};
  }
}

}  // namespace v4
