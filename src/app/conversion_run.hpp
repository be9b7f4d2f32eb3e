#pragma once

#include <cstddef>
#include <string>

#include "state/conversion_state.hpp"

namespace v4 {

// What the front end learns while a run goes on. Every call comes from the thread that runs
// the conversion.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Once for every folder the scan visits.
  virtual void FolderScanned(const std::string& /*folder*/) {}
  // Before data set `index` (from 0) of `count` is converted.
  virtual void DataSetStarting(std::size_t /*index*/, std::size_t /*count*/,
                               const std::string& /*data_set_dir*/) {}
  // After data set `index` was converted in full.
  virtual void DataSetFinished(std::size_t /*index*/, std::size_t /*count*/,
                               const std::string& /*data_set_dir*/) {}
  // Asked after every folder the scan visits and before each data set: true ends the run
  // there (the data set begun is finished).
  virtual bool StopRequested() { return false; }
  // Once, when another conversion is using the pattern directory this run needs
  // (PatternDirBusyMessage tells it): true waits until it is free, asking StopRequested while
  // the run waits; false ends the run with that message.
  virtual bool WaitingForPatternDir(const std::string& /*pattern_dir*/) { return true; }
};

struct RunOutcome {
  std::size_t found = 0;       // data sets the scan listed
  std::size_t converted = 0;   // data sets converted
  bool stopped = false;        // the observer ended the run early
  bool searchComplete = true;  // false when it ended the scan itself: more may be there
  // "変換が正常に終了しました。" when the scan found a data set, else
  // "変換データがありませんでした。" (UTF-8).
  std::string resultText;
};

// The scan of the run: fills state.dataSetList with the data sets below `root` in the order the
// run converts them, and state.warnings with what it passed over. Gives false when the
// observer asked it to stop. A dry run calls it alone.
bool ScanDataSets(ConversionState& state, const std::string& root, RunObserver& observer);

// The conversion run over the folder tree below `root`: the scan, then for every data set
// found the title sheets and the data-set conversion. The run holds the pattern directory
// throughout (the hold start-up kept, or one taken here) and gives it up at its end. When it
// returns, every data set it counts as converted is durable. A failure throws ConversionError;
// what was written up to then stays.
RunOutcome ConversionRun(ConversionState& state, const std::string& root, RunObserver& observer);

}  // namespace v4
