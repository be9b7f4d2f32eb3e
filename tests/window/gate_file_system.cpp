/*
 * Puts a gate in front of the real file system for tests: listing a folder and opening a file
 * first pass through one check, which may throw, hold the calling thread or let it through to the
 * wrapped file system. The test's thread sets the gate and opens it while a run's threads pass
 * through, so its state is shared under one mutex, and one condition variable carries the news
 * both ways. A pause has to be armed before the call it is meant to catch.
 */
#include "gate_file_system.hpp"

#include <cerrno>

#include "io/errors.hpp"

namespace v4::window::test {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  // An empty suffix matches nothing, so a gate that was never given a failure suffix fails no
  // open.
  return !suffix.empty() && text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void GateFileSystem::PauseAt(Operation operation, std::string suffix) {
  std::lock_guard lock(mutex_);
  pauseArmed_ = true;
  pauseOperation_ = operation;
  pauseSuffix_ = std::move(suffix);
  paused_ = false;
  released_ = false;
}

bool GateFileSystem::WaitUntilPaused() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kPatience, [this] { return paused_; });
}

void GateFileSystem::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void GateFileSystem::FailOpenWriteAt(std::string suffix) {
  std::lock_guard lock(mutex_);
  failSuffix_ = std::move(suffix);
}

void GateFileSystem::ReadOnlyBelow(std::string top) {
  std::lock_guard lock(mutex_);
  readOnlyTop_ = std::move(top);
}

bool GateFileSystem::IsOnReadOnlyVolume(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    if (!readOnlyTop_.empty() && path.compare(0, readOnlyTop_.size(), readOnlyTop_) == 0) {
      return true;
    }
  }
  return ForwardingFileSystem::IsOnReadOnlyVolume(path);
}

void GateFileSystem::Gate(Operation operation, const std::string& path) {
  std::unique_lock lock(mutex_);
  if (operation == Operation::kOpenWrite && EndsWith(path, failSuffix_)) {
    ThrowFileError("open", path, EACCES);
  }
  if (!pauseArmed_ || operation != pauseOperation_ || !EndsWith(path, pauseSuffix_)) return;
  // Disarmed before the wait, so a later call on the same path passes. The wait gives up the
  // mutex, which lets Release() in.
  pauseArmed_ = false;
  paused_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return released_; });
}

std::vector<DirectoryEntry> GateFileSystem::List(const std::string& directory) {
  Gate(Operation::kList, directory);
  return inner().List(directory);
}
std::unique_ptr<InputFile> GateFileSystem::OpenRead(const std::string& path) {
  Gate(Operation::kOpenRead, path);
  return inner().OpenRead(path);
}
std::unique_ptr<OutputFile> GateFileSystem::OpenWrite(const std::string& path, WriteMode mode) {
  Gate(Operation::kOpenWrite, path);
  return inner().OpenWrite(path, mode);
}
std::unique_ptr<OutputFile> GateFileSystem::OpenWriteKeeping(const std::string& path,
                                                             std::int64_t keep) {
  Gate(Operation::kOpenWrite, path);
  return inner().OpenWriteKeeping(path, keep);
}

}  // namespace v4::window::test
