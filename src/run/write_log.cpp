/*
 * Keeps account of the files a run changes, and provides a file system that refuses changes.
 * WriteLog gathers changes under a mutex until TakeChanges hands them over; WrittenFiles folds
 * changes one by one into a list without duplicates. The overrides of ReadOnlyFileSystem all end
 * in Refuse, which throws.
 */
#include "run/write_log.hpp"

#include <algorithm>

#include "io/errors.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"

namespace v4 {

void WriteLog::NoteChange(const FileChange& change) {
  // Told before the lock is taken, so the mutex is not held during the inner call, and a change is
  // not noted if that call throws.
  inner().NoteChange(change);
  std::lock_guard lock(mutex_);
  // Paths are kept in the system's own form: Windows takes either separator, and one file is
  // told as one whichever way its path was spelled.
  changes_.push_back({NativePath(change.path), change.written, change.dataSet});
}

std::vector<FileChange> WriteLog::TakeChanges() {
  std::lock_guard lock(mutex_);
  std::vector<FileChange> changes;
  changes.swap(changes_);
  return changes;
}

void WrittenFiles::Apply(const FileChange& change) {
  if (change.written) {
    if (listed_.insert(change.path).second) paths_.push_back(change.path);
  } else if (listed_.erase(change.path) != 0) {
    // The set and the list hold the same paths, so find succeeds here. Writing a, then b, removing
    // a and writing it again leaves b, a.
    paths_.erase(std::find(paths_.begin(), paths_.end(), change.path));
  }
}

namespace {

// Being noreturn lets the overrides that give a pointer end without a return statement.
[[noreturn]] void Refuse(const std::string& operation, const std::string& path) {
  ThrowDataError(FileFailureMessage(operation, path, Tr("a dry run changes nothing")));
}

}  // namespace

std::unique_ptr<OutputFile> ReadOnlyFileSystem::OpenWrite(const std::string& path, WriteMode) {
  Refuse("write", path);
}
std::unique_ptr<OutputFile> ReadOnlyFileSystem::OpenWriteKeeping(const std::string& path,
                                                                 std::int64_t) {
  Refuse("write", path);
}
void ReadOnlyFileSystem::Rename(const std::string& from, const std::string& to) {
  Refuse("rename \"" + from + "\" to", to);
}
void ReadOnlyFileSystem::Remove(const std::string& path) { Refuse("delete", path); }
void ReadOnlyFileSystem::RemoveFolder(const std::string& path) {
  Refuse(TrLater("delete the folder"), path);
}
void ReadOnlyFileSystem::SyncDirectory(const std::string& directory) {
  Refuse(TrLater("make durable"), directory);
}
void ReadOnlyFileSystem::CreateDirectories(const std::string& path) {
  Refuse("create the folder", path);
}

}  // namespace v4
