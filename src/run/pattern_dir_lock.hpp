#pragma once

#include <string>

#include "run/conversion_run.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

// One conversion at a time per pattern directory. Every conversion, the window's or the command
// line's, on whichever drive, changes the shared reference files of the pattern directory and
// uses fixed temporary and change-record names there; a run therefore holds an exclusive lock on
// the file "V4CONVERT.LCK" in that directory from before start-up settles the shared files
// until the run ends. The file stays; only the lock on it comes and goes, and the system gives
// the lock up when the process ends, however it ends.
inline constexpr const char* kPatternDirLockName = "V4CONVERT.LCK";

// "another conversion is using the pattern-data directory "<directory>"", in the user's
// language (UTF-8).
std::string PatternDirBusyMessage(const std::string& directory);

// Takes the hold on state.newPatternDir into state.patternDirLock unless the run has it
// already. When another conversion holds the directory, observer.WaitingForPatternDir is called
// once: true waits until the directory is free, asking StopRequested between tries when
// `stoppable` (a stop gives false); false ends the run with PatternDirBusyMessage. A pattern
// directory that is not there needs no hold: nothing can be read or written in it. A lock file
// that cannot be made or locked fails the run naming it.
bool LockPatternDir(ConversionState& state, RunObserver& observer, bool stoppable);

// Gives up state.patternDirLock at the end of its scope, however the scope ends.
class PatternDirRelease {
 public:
  explicit PatternDirRelease(ConversionState& state) : state_(state) {}
  ~PatternDirRelease() { state_.patternDirLock.reset(); }
  PatternDirRelease(const PatternDirRelease&) = delete;
  PatternDirRelease& operator=(const PatternDirRelease&) = delete;

 private:
  ConversionState& state_;
};

}  // namespace v4
