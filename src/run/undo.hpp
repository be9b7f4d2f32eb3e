#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io/errors.hpp"
#include "run/conversion_run.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

// Taking a kept run back (doc/design.md, "Taking a run back"). The state's settings name the
// pattern-data directory (ReadNewPatternDir gave kReady); everything goes through state.fs.

// A kept run, as --list-runs shows it.
struct KeptRunSummary {
  std::string id;
  std::string time;
  std::string root;
  std::size_t created = 0;
  std::size_t replaced = 0;
  std::size_t removed = 0;
  bool complete = true;    // false: the run was cut short before it noted its end
  bool undoBegun = false;  // an undo of it was cut short; the next one finishes it
};
// The kept runs, oldest first.
std::vector<KeptRunSummary> ListKeptRuns(ConversionState& state);

struct UndoRequest {
  std::string run = "last";  // a run id, or "last": the newest kept run
  bool force = false;        // put the shared files back even where they changed since
  bool dryRun = false;       // only tell what would be done
};

// One thing an undo does, or would do, to one file.
struct UndoAction {
  enum class Kind {
    kRemove,   // created by the run and as the run left it: deleted
    kPutBack,  // changed or deleted by the run and as the run left it: its bytes put back
    kLeave,    // changed since the run (or, deleted by it, there again): left as it is
  };
  Kind kind = Kind::kRemove;
  std::string path;
};

struct UndoOutcome {
  std::string runId;
  std::vector<UndoAction> actions;  // in the order they are done
  bool resumed = false;             // an undo cut short before was finished
};

// Refused before anything is changed: a shared file of the pattern-data directory is no longer
// as the run left it (and no --force), or there is no such run. Its text names the file or the
// run.
class UndoRefused : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

// Takes the run back: under the pattern-data directory's lock (`observer` decides whether to
// wait), after an unfinished change of the shared files is settled, deletes what the run
// created, puts back what it changed or deleted, wherever a file is still as the run left it,
// and leaves the others. The shared files must all be as the run left it, else nothing is
// done (UndoRefused), unless request.force. The plan is kept before the first change, and each
// step as it is done, so an undo cut short is finished by the next (which neither checks nor
// plans again). Once done the run's folder is removed. A dry run changes nothing and takes no
// lock. Failures throw ConversionError.
UndoOutcome UndoKeptRun(ConversionState& state, RunObserver& observer, const UndoRequest& request);

}  // namespace v4
