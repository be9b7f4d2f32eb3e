/*
 * Wraps another file system and makes a chosen kind of operation on matching paths fail, so a test
 * can see how its callers cope with disk errors. Each override first asks Hits, which counts the
 * call if it matches the configured fault, and on a hit calls Fail, which throws or returns for
 * errors treated as harmless. Only calls that are not hit reach the inner file system. Opened
 * files are wrapped too and report back to the same object, so one count runs across all files and
 * handles.
 */
#include "support/faulty_file_system.hpp"

#include <cerrno>
#include <string_view>

#include "io/errors.hpp"

namespace v4::test {
namespace {

// Whether `text` matches `pattern`, in which "*" stands for any run of characters (a separator
// too) and "?" for any one; every other character stands for itself.
bool GlobMatches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over after the text has ended is a mismatch unless it was all stars: "a*" matches
  // "a", "ab" does not.
  return p == pattern.size();
}

class FaultyInput final : public ForwardingInputFile {
 public:
  FaultyInput(FaultyFileSystem& fs, std::string path, std::unique_ptr<InputFile> inner)
      : ForwardingInputFile(std::move(inner)), fs_(fs), path_(std::move(path)) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    if (fs_.Hits(FaultOperation::kRead, path_)) fs_.Fail(FaultOperation::kRead, path_);
    return inner().Read(buffer, size);
  }

 private:
  // Held by reference, so the file system must outlive the files it opened.
  FaultyFileSystem& fs_;
  std::string path_;
};

class FaultyOutput final : public ForwardingOutputFile {
 public:
  FaultyOutput(FaultyFileSystem& fs, std::string path, std::unique_ptr<OutputFile> inner)
      : ForwardingOutputFile(std::move(inner)), fs_(fs), path_(std::move(path)) {}

  void Write(std::string_view bytes) override {
    // The fault strikes before the inner write, so no byte of the failing call is passed on.
    if (fs_.Hits(FaultOperation::kWrite, path_)) fs_.Fail(FaultOperation::kWrite, path_);
    inner().Write(bytes);
  }
  void Sync() override {
    if (fs_.Hits(FaultOperation::kSync, path_)) fs_.Fail(FaultOperation::kSync, path_);
    inner().Sync();
  }
  void Close() override {
    if (fs_.Hits(FaultOperation::kClose, path_)) fs_.Fail(FaultOperation::kClose, path_);
    inner().Close();
  }

 private:
  FaultyFileSystem& fs_;
  std::string path_;
};

bool Matches(const std::string& pattern, const std::string& path) {
  // An empty path matches nothing; without this test the pattern "*" would accept it.
  return !path.empty() && GlobMatches(pattern, path);
}

}  // namespace

// Counts as it tests, so it must be called once per operation. A rename whose two paths both match
// still counts once.
bool FaultyFileSystem::Hits(FaultOperation operation, const std::string& path,
                            const std::string& other) {
  if (operation != fault_.operation) return false;
  if (!Matches(fault_.pathPattern, path) && !Matches(fault_.pathPattern, other)) return false;
  // The fault persists: with nth 3, two matching calls pass, and the third and every later one are
  // hit.
  return ++matched_ >= fault_.nth;
}

void FaultyFileSystem::Fail(FaultOperation operation, const std::string& path,
                            const std::string& to) {
  const int error = fault_.errorNumber;
  // These errors return quietly and are not counted as failures; the caller then has to skip the
  // inner call itself.
  switch (operation) {
    case FaultOperation::kList:
      if (error == ENOENT || error == ENOTDIR) return;
      break;
    case FaultOperation::kRemove:
      if (error == ENOENT) return;
      break;
    case FaultOperation::kSyncDirectory:
      if (error == EINVAL) return;
      break;
    default:
      break;
  }
  ++failures_;
  // No case needs a break, as ThrowFileError does not return.
  switch (operation) {
    case FaultOperation::kOpenRead:
    case FaultOperation::kRead:
      ThrowFileError("read", path, error);
    case FaultOperation::kOpenWrite:
    case FaultOperation::kWrite:
    case FaultOperation::kSync:
    case FaultOperation::kClose:
      ThrowFileError("write", path, error);
    case FaultOperation::kRename:
      ThrowFileError("rename \"" + path + "\" to", to, error);
    case FaultOperation::kRemove:
      ThrowFileError("delete", path, error);
    case FaultOperation::kList:
      ThrowFileError("list the folder", path, error);
    case FaultOperation::kSyncDirectory:
      ThrowFileError("write the folder", path, error);
    case FaultOperation::kCreateDirectories:
      ThrowFileError("create the folder", path, error);
  }
}

std::vector<DirectoryEntry> FaultyFileSystem::List(const std::string& directory) {
  if (Hits(FaultOperation::kList, directory)) {
    Fail(FaultOperation::kList, directory);
    // Reached only for ENOENT or ENOTDIR: the folder then looks empty.
    return {};
  }
  return inner().List(directory);
}

std::unique_ptr<InputFile> FaultyFileSystem::OpenRead(const std::string& path) {
  if (Hits(FaultOperation::kOpenRead, path)) Fail(FaultOperation::kOpenRead, path);
  return std::make_unique<FaultyInput>(*this, path, inner().OpenRead(path));
}

// Counts as an open for reading, in the same count as OpenRead; a kRead fault does not touch it.
std::string FaultyFileSystem::ReadTail(const std::string& path, std::size_t count) {
  if (Hits(FaultOperation::kOpenRead, path)) Fail(FaultOperation::kOpenRead, path);
  return inner().ReadTail(path, count);
}

std::unique_ptr<OutputFile> FaultyFileSystem::OpenWrite(const std::string& path, WriteMode mode) {
  if (Hits(FaultOperation::kOpenWrite, path)) Fail(FaultOperation::kOpenWrite, path);
  return std::make_unique<FaultyOutput>(*this, path, inner().OpenWrite(path, mode));
}

std::unique_ptr<OutputFile> FaultyFileSystem::OpenWriteKeeping(const std::string& path,
                                                               std::int64_t keep) {
  if (Hits(FaultOperation::kOpenWrite, path)) Fail(FaultOperation::kOpenWrite, path);
  return std::make_unique<FaultyOutput>(*this, path, inner().OpenWriteKeeping(path, keep));
}

void FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  if (Hits(FaultOperation::kRename, from, to)) Fail(FaultOperation::kRename, from, to);
  inner().Rename(from, to);
}

void FaultyFileSystem::Remove(const std::string& path) {
  if (Hits(FaultOperation::kRemove, path)) {
    Fail(FaultOperation::kRemove, path);
    // With ENOENT the caller sees success, though the inner file is left untouched.
    return;
  }
  inner().Remove(path);
}

void FaultyFileSystem::SyncDirectory(const std::string& directory) {
  if (Hits(FaultOperation::kSyncDirectory, directory)) {
    Fail(FaultOperation::kSyncDirectory, directory);
    return;
  }
  inner().SyncDirectory(directory);
}

void FaultyFileSystem::CreateDirectories(const std::string& path) {
  if (Hits(FaultOperation::kCreateDirectories, path)) {
    // No return is needed here, since Fail throws for this operation whatever the error number.
    Fail(FaultOperation::kCreateDirectories, path);
  }
  inner().CreateDirectories(path);
}

}  // namespace v4::test
