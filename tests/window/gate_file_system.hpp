#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "io/file_system.hpp"
#include "io/forwarding_file_system.hpp"

namespace v4::window::test {

// How long a test waits for the run to reach a point before it gives up.
inline constexpr std::chrono::seconds kPatience{10};

// The real file system with two hooks for the run's threads: a call that waits at a chosen path
// until the test lets it go on, and an OpenWrite that fails at a chosen path.
class GateFileSystem : public ForwardingFileSystem {
 public:
  GateFileSystem() : ForwardingFileSystem(SystemFileSystem()) {}
  enum class Operation { kList, kOpenRead, kOpenWrite };

  // The first `operation` on a path ending in `suffix` waits until Release().
  void PauseAt(Operation operation, std::string suffix);
  // Waits (up to a few seconds) until the run has reached the pause; false when it did not.
  bool WaitUntilPaused();
  void Release();
  // Every OpenWrite of a path ending in `suffix` fails as a refused open does.
  void FailOpenWriteAt(std::string suffix);
  // Every folder at or below `top` lies on a file system mounted read-only, as far as the
  // window and the run can tell (the files can still be written, so that a run that goes on
  // shows).
  void ReadOnlyBelow(std::string top);

  bool IsOnReadOnlyVolume(const std::string& path) override;
  std::vector<DirectoryEntry> List(const std::string& directory) override;
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  // Counts as an OpenWrite for the pause and the failure.
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path, std::int64_t keep) override;

 private:
  void Gate(Operation operation, const std::string& path);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool pauseArmed_ = false;
  Operation pauseOperation_ = Operation::kList;
  std::string pauseSuffix_;
  bool paused_ = false;
  bool released_ = false;
  std::string failSuffix_;
  std::string readOnlyTop_;
};

}  // namespace v4::window::test
