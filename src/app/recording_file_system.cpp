/*
 * Wraps a file system in two ways: one passes changes on and keeps a list of the paths written,
 * the other refuses changes by throwing. In the first, the list is touched only after the wrapped
 * call returns, so an operation that throws leaves it as it was.
 */
#include "app/recording_file_system.hpp"

#include <algorithm>

#include "io/errors.hpp"
#include "io/messages.hpp"

namespace v4 {

std::unique_ptr<OutputFile> RecordingFileSystem::OpenWrite(const std::string& path,
                                                           WriteMode mode) {
  std::unique_ptr<OutputFile> file = inner().OpenWrite(path, mode);
  Note(path);
  return file;
}

void RecordingFileSystem::Rename(const std::string& from, const std::string& to) {
  inner().Rename(from, to);
  // Writing "a.tmp" and renaming it to "a" leaves just "a" in the list.
  Forget(from);
  Note(to);
}

void RecordingFileSystem::Remove(const std::string& path) {
  inner().Remove(path);
  Forget(path);
}

std::vector<std::string> RecordingFileSystem::TakeWritten() {
  std::vector<std::string> written;
  // The swap also empties the list for the next call.
  written.swap(written_);
  return written;
}

void RecordingFileSystem::Note(const std::string& path) {
  // A path written again keeps its first place.
  if (std::find(written_.begin(), written_.end(), path) == written_.end()) {
    written_.push_back(path);
  }
}

void RecordingFileSystem::Forget(const std::string& path) {
  written_.erase(std::remove(written_.begin(), written_.end(), path), written_.end());
}

namespace {

// Being noreturn, it lets OpenWrite below end without a return value.
[[noreturn]] void Refuse(const std::string& operation, const std::string& path) {
  ThrowDataError(FileFailureMessage(operation, path, Tr("a dry run changes nothing")));
}

}  // namespace

std::unique_ptr<OutputFile> ReadOnlyFileSystem::OpenWrite(const std::string& path, WriteMode) {
  Refuse("write", path);
}
void ReadOnlyFileSystem::Rename(const std::string& from, const std::string& to) {
  Refuse("rename \"" + from + "\" to", to);
}
void ReadOnlyFileSystem::Remove(const std::string& path) { Refuse("delete", path); }
void ReadOnlyFileSystem::SyncDirectory(const std::string& directory) {
  Refuse(TrLater("make durable"), directory);
}
void ReadOnlyFileSystem::CreateDirectories(const std::string& path) {
  Refuse("create the folder", path);
}

}  // namespace v4
