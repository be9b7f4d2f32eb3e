#include "run/pattern_dir_lock.hpp"

#include <chrono>
#include <thread>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"

namespace v4 {

std::string PatternDirBusyMessage(const std::string& directory) {
  return Tr("another conversion is using the pattern-data directory \"{1}\"", {directory});
}

bool LockPatternDir(ConversionState& state, RunObserver& observer, bool stoppable) {
  if (state.patternDirLock || state.newPatternDir.empty()) return true;
  FileSystem& fs = state.sharedFiles;
  const std::string directory = SplitPath(state.NewPatternFile("x")).directory;
  if (!directory.empty() && !fs.IsDirectory(directory)) return true;
  const std::string path = state.NewPatternFile(kPatternDirLockName);
  bool told = false;
  for (;;) {
    if (std::unique_ptr<FileLock> lock = fs.TryLockFile(path)) {
      state.patternDirLock = std::move(lock);
      return true;
    }
    if (!told) {
      told = true;
      if (!observer.WaitingForPatternDir(state.newPatternDir)) {
        throw ConversionError(PatternDirBusyMessage(state.newPatternDir));
      }
    }
    if (stoppable && observer.StopRequested()) return false;
    // The holder's run ends at an unknown moment; a short pause between tries keeps the wait
    // cheap and the start after it prompt.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace v4
