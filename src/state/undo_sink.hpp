#pragma once

#include <string>
#include <vector>

namespace v4 {

// What keeps a run's changes so that the run can be taken back (run/undo_recorder.hpp): the run
// tells it where it begins and where it ends. A front end that keeps nothing puts none in the
// run's state; the conversion works the same without one.
class UndoSink {
 public:
  virtual ~UndoSink() = default;
  // The run holds the pattern-data directory `pattern_folder` (a full path) and is about to
  // change files: from here on every change is kept. A failure throws, before any change.
  virtual void RunBegins(const std::string& pattern_folder, const std::string& settings_dir,
                         const std::string& root) = 0;
  // The run is done with the data set in `folder` (converted or failed): nothing in its folder
  // changes again in this run, so what is kept of its files may be set down now.
  virtual void DataSetDone(const std::string& /*folder*/) {}
  // The run ended, however it ended: what it left is noted. Never throws: a failure goes to
  // `warnings`.
  virtual void RunEnds(std::vector<std::string>& warnings) = 0;
};

}  // namespace v4
