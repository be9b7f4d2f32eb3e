#pragma once

#include <ostream>
#include <string>

namespace v4 {

// What the command line asks of the kept runs instead of a run: list them, or take one back.
struct UndoCommand {
  std::string settingsDir;  // as given; empty: the settings folder the window uses too
  bool list = false;        // --list-runs
  std::string run;          // --undo RUN: a run id or "last"
  bool force = false;       // put the shared files back even where they changed since
  bool dryRun = false;      // tell what the undo would do, and change nothing
  bool noWait = false;      // another conversion using the pattern-data directory ends it
};

// Lists the kept runs on `out`, or takes one back, telling each file deleted or put back on
// `out` and each file left as it is, as a warning, on `err` (doc/design.md, "Taking a run
// back"). Gives the exit status: 0 done, 1 a failure (one line on `err`), 2 refused before
// anything was changed (no pattern-data directory set, no such run, a shared file changed since
// the run without --force).
int RunUndoCommand(const UndoCommand& command, std::ostream& out, std::ostream& err);

}  // namespace v4
