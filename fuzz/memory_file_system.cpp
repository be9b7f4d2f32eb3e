/*
 * Answers the file-system calls from two ordered containers, one mapping file paths to shared
 * content strings and one holding folder paths. A path is first brought to its normal form, which
 * is the key in both. Calls that change the tree go through Changing, which runs the hook, counts
 * the change and says whether it may be made. An open handle shares the content string with the
 * tree, so a write is visible at once to readers of the same file, and a file whose name is
 * deleted or replaced lives on until its last handle is gone.
 */
#include "memory_file_system.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "io/errors.hpp"

namespace v4::fuzz {
namespace {

// Expects a normal path: "/d/site" gives "/d", and "/d" gives "/". The root is its own parent, so
// a loop that climbs with this must stop at "/" itself.
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// Splits at the slashes and joins the remaining steps again: "/d//site/../x/" leaves "d" and "x",
// giving "/d/x". A relative path is taken from the root, and an empty one gives "/".
std::string NormalPath(const std::string& path) {
  // "." and ".." are resolved by name, as the system resolves them in a tree without links.
  std::vector<std::string> steps;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string step = path.substr(start, end - start);
    if (step == "..") {
      // At the root there is nothing to go up to, so "/../d" is "/d".
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(std::move(step));
    }
    start = end + 1;
  }
  std::string normal;
  for (const std::string& step : steps) normal += "/" + step;
  return normal.empty() ? "/" : normal;
}

// Reads the file's content under the tree's lock, as another thread may write to it meanwhile.
class MemoryInputFile final : public InputFile {
 public:
  // The size is read through the member, since the parameter has already been moved from; content_
  // must therefore stay declared before size_. OpenRead constructs this with the lock held.
  MemoryInputFile(MemoryFileSystem& fs, std::shared_ptr<std::string> content,
                  std::optional<FileStamp> stamp)
      : fs_(fs),
        content_(std::move(content)),
        size_(static_cast<std::int64_t>(content_->size())),
        stamp_(stamp) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    std::lock_guard lock(fs_.mutex_);
    // A truncating open may have cut the shared string below the offset. With offset 8 and 3 bytes
    // left, the subtraction below would wrap around to a huge count.
    if (offset_ >= content_->size()) return 0;
    std::size_t n = std::min(size, content_->size() - offset_);
    std::memcpy(buffer, content_->data() + offset_, n);
    offset_ += n;
    return n;
  }
  std::int64_t Size() override { return size_; }
  // As StampOf told it when the file was opened.
  std::optional<FileStamp> Stamp() override { return stamp_; }

 private:
  MemoryFileSystem& fs_;
  std::shared_ptr<std::string> content_;
  std::int64_t size_;  // taken at the open, under the lock
  std::optional<FileStamp> stamp_;
  std::size_t offset_ = 0;
};

// Writes straight into the file's content, as the system's page cache makes a write visible at
// once to every reader.
class MemoryOutputFile final : public OutputFile {
 public:
  // The path serves only to tell the hook. Writes go to the string, so they still reach the file
  // after it has been renamed.
  MemoryOutputFile(MemoryFileSystem& fs, std::string path, std::shared_ptr<std::string> content)
      : fs_(fs), path_(std::move(path)), content_(std::move(content)) {}
  void Write(std::string_view bytes) override {
    std::lock_guard lock(fs_.mutex_);
    // The hook runs before the append, so a throw from it leaves the content as it was. On a
    // frozen tree the bytes are dropped without a failure.
    if (fs_.Changing(path_)) content_->append(bytes);
  }
  void Sync() override {
    std::lock_guard lock(fs_.mutex_);
    // There is nothing to flush; the call only makes the sync a change that the hook hears and the
    // stamps show.
    fs_.Changing(path_);
  }
  void Close() override {
    std::lock_guard lock(fs_.mutex_);
    fs_.Changing(path_);
  }

 private:
  MemoryFileSystem& fs_;
  std::string path_;
  std::shared_ptr<std::string> content_;
};

MemoryFileSystem::MemoryFileSystem() { directories_.insert("/"); }

void MemoryFileSystem::AddDirectoryLocked(const std::string& normal) {
  // A folder is entered together with its ancestors, so the first one already present ends the
  // climb. With "/d" there, "/d/site/BOR-1" adds itself and "/d/site", then stops at "/d".
  for (std::string step = normal; step != "/" && directories_.insert(step).second;) {
    step = ParentOf(step);
  }
}

void MemoryFileSystem::AddDirectory(const std::string& path) {
  std::lock_guard lock(mutex_);
  AddDirectoryLocked(NormalPath(path));
}

void MemoryFileSystem::AddFile(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  // Counted directly and not through Changing, so set-up neither calls the hook nor is held back
  // by a frozen tree.
  ++changes_;
  std::string normal = NormalPath(path);
  AddDirectoryLocked(ParentOf(normal));
  // A new string takes the place of the old one, so handles opened earlier keep the content they
  // had.
  files_[normal] = std::make_shared<std::string>(std::move(bytes));
}

std::map<std::string, std::string> MemoryFileSystem::Tree() const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> tree;
  for (const std::string& directory : directories_) tree[directory == "/" ? "/" : directory + "/"];
  for (const auto& [path, content] : files_) tree[path] = *content;
  return tree;
}

const std::string* MemoryFileSystem::Content(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = files_.find(NormalPath(path));
  return found == files_.end() ? nullptr : found->second.get();
}

// The frozen flag is read anew after the hook, because the hook may set it during this very call.
// If the hook throws, the change is not counted and the caller has not yet touched the tree.
bool MemoryFileSystem::Changing(const std::string& path) {
  if (!frozen && beforeChange) beforeChange(path);
  if (!frozen) ++changes_;
  return !frozen;
}

bool MemoryFileSystem::ParentExists(const std::string& path) const {
  return directories_.count(ParentOf(path)) > 0;
}

std::vector<DirectoryEntry> MemoryFileSystem::List(const std::string& directory) {
  std::vector<DirectoryEntry> entries;
  const std::string normal = NormalPath(directory);
  std::lock_guard lock(mutex_);
  if (directories_.count(normal) == 0) return entries;
  // The closing slash keeps "/d/site2" from being taken for something inside "/d/site".
  const std::string prefix = normal == "/" ? "/" : normal + "/";
  // Both sets hold full paths in byte order, so the children of a folder stand together and
  // in the order of their names; what lies deeper is passed over.
  auto add = [&](auto begin, auto end, auto path_of, EntryKind kind) {
    for (auto it = begin; it != end; ++it) {
      const std::string& path = path_of(*it);
      if (path.compare(0, prefix.size(), prefix) != 0) break;
      if (path.size() > prefix.size() && path.find('/', prefix.size()) == std::string::npos) {
        entries.push_back({path.substr(prefix.size()), kind});
      }
    }
  };
  add(
      files_.lower_bound(prefix), files_.end(),
      [](const auto& entry) -> const std::string& { return entry.first; }, EntryKind::kFile);
  const std::size_t files = entries.size();
  add(
      directories_.lower_bound(prefix), directories_.end(),
      [](const std::string& path) -> const std::string& { return path; }, EntryKind::kDirectory);
  // Files and folders were added as two runs, each sorted by name; merging them at the boundary
  // gives one list in byte order.
  std::inplace_merge(
      entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(files), entries.end(),
      [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

std::optional<std::int64_t> MemoryFileSystem::FileSize(const std::string& path) {
  const std::string normal = NormalPath(path);
  std::lock_guard lock(mutex_);
  auto found = files_.find(normal);
  if (found == files_.end()) return std::nullopt;
  return static_cast<std::int64_t>(found->second->size());
}

bool MemoryFileSystem::IsDirectory(const std::string& path) {
  const std::string normal = NormalPath(path);
  std::lock_guard lock(mutex_);
  return directories_.count(normal) > 0;
}

std::optional<std::uint64_t> MemoryFileSystem::DeviceOf(const std::string& path) {
  const std::string normal = NormalPath(path);
  std::lock_guard lock(mutex_);
  if (directories_.count(normal) == 0 && files_.count(normal) == 0) return std::nullopt;
  return 1;
}

bool MemoryFileSystem::IsReadableDirectory(const std::string& path) { return IsDirectory(path); }

std::optional<FileStamp> MemoryFileSystem::StampOf(const std::string& path) {
  const std::string normal = NormalPath(path);
  std::lock_guard lock(mutex_);
  return StampLocked(normal);
}

std::optional<FileStamp> MemoryFileSystem::StampLocked(const std::string& normal) const {
  FileStamp stamp;
  stamp.device = 1;
  // The change counter stands in for both times, so a stamp taken before any counted change
  // differs from one taken after it.
  stamp.modifiedNs = changes_;
  stamp.changedNs = changes_;
  if (auto found = files_.find(normal); found != files_.end()) {
    // The address of the content string identifies the file: a rename moves the same string and
    // keeps the number, while AddFile brings a new one.
    stamp.inode = reinterpret_cast<std::uintptr_t>(found->second.get());
    stamp.size = static_cast<std::int64_t>(found->second->size());
    return stamp;
  }
  auto found = directories_.find(normal);
  if (found == directories_.end()) return std::nullopt;
  // Elements of a std::set do not move when others are inserted, so a folder keeps this number.
  stamp.inode = reinterpret_cast<std::uintptr_t>(&*found);
  return stamp;
}

std::unique_ptr<InputFile> MemoryFileSystem::OpenRead(const std::string& path) {
  const std::string normal = NormalPath(path);
  std::lock_guard lock(mutex_);
  auto found = files_.find(normal);
  if (found == files_.end()) {
    ThrowFileError("read", path, directories_.count(normal) > 0 ? EISDIR : ENOENT);
  }
  // Content, size and stamp are taken under one lock, so they describe the same state of the file.
  return std::make_unique<MemoryInputFile>(*this, found->second, StampLocked(normal));
}

std::string MemoryFileSystem::ReadTail(const std::string& path, std::size_t count) {
  const std::string normal = NormalPath(path);
  std::lock_guard lock(mutex_);
  auto found = files_.find(normal);
  if (found == files_.end()) ThrowFileError("read", path, ENOENT);
  const std::string& content = *found->second;
  // With 10 bytes, a count of 3 starts at 7; a count of 20 gives the whole file instead of
  // wrapping below zero.
  return content.substr(content.size() > count ? content.size() - count : 0);
}

std::unique_ptr<OutputFile> MemoryFileSystem::OpenWrite(const std::string& path, WriteMode mode) {
  const std::string normal = NormalPath(path);
  std::lock_guard lock(mutex_);
  if (!Changing(normal)) {
    // On a frozen tree the caller gets a working handle to a string that no name leads to, so
    // nothing written through it can reach the tree, even if it is thawed later.
    return std::make_unique<MemoryOutputFile>(*this, normal, std::make_shared<std::string>());
  }
  if (directories_.count(normal) > 0) ThrowFileError("write", path, EISDIR);
  if (!ParentExists(normal)) ThrowFileError("write", path, ENOENT);
  // For a new name this inserts a null pointer, which the next line must fill before use. An
  // existing file keeps its string, so truncating it is seen by handles already open.
  Content_& content = files_[normal];
  if (!content) content = std::make_shared<std::string>();
  if (mode == WriteMode::kTruncate) content->clear();
  return std::make_unique<MemoryOutputFile>(*this, normal, content);
}

std::unique_ptr<OutputFile> MemoryFileSystem::OpenWriteKeeping(const std::string& path,
                                                               std::int64_t keep) {
  const std::string normal = NormalPath(path);
  std::lock_guard lock(mutex_);
  if (!Changing(normal)) {
    return std::make_unique<MemoryOutputFile>(*this, normal, std::make_shared<std::string>());
  }
  if (directories_.count(normal) > 0) ThrowFileError("write", path, EISDIR);
  if (!ParentExists(normal)) ThrowFileError("write", path, ENOENT);
  auto found = files_.find(normal);
  const std::int64_t size =
      found == files_.end() ? 0 : static_cast<std::int64_t>(found->second->size());
  // A missing file counts as 0 bytes, so keeping 0 creates it and keeping 5 fails. The check
  // stands before the map is touched, so a failure leaves no null entry behind.
  if (size < keep) ThrowShorterThanKept(path, size, keep);
  Content_& content = files_[normal];
  if (!content) content = std::make_shared<std::string>();
  content->resize(static_cast<std::size_t>(keep));
  return std::make_unique<MemoryOutputFile>(*this, normal, content);
}

void MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string source = NormalPath(from);
  const std::string target = NormalPath(to);
  std::lock_guard lock(mutex_);
  // Two changes are announced, source first, before anything moves. A hook that stops the run at
  // either leaves both names as they were.
  if (!Changing(source) || !Changing(target)) return;
  auto found = files_.find(source);
  if (found == files_.end()) {
    ThrowFileError("rename \"" + from + "\" to", to,
                   directories_.count(source) > 0 ? EISDIR : ENOENT);
  }
  if (directories_.count(target) > 0) ThrowFileError("rename \"" + from + "\" to", to, EISDIR);
  if (!ParentExists(target)) ThrowFileError("rename \"" + from + "\" to", to, ENOENT);
  if (source == target) return;
  // This copy keeps the string alive, since erasing the entry ends the use of the iterator. The
  // target's former string stays with any handles still open on it.
  Content_ content = found->second;
  files_.erase(found);
  files_[target] = std::move(content);
}

void MemoryFileSystem::Remove(const std::string& path) {
  const std::string normal = NormalPath(path);
  std::lock_guard lock(mutex_);
  if (!Changing(normal)) return;
  if (directories_.count(normal) > 0) ThrowFileError("delete", path, EISDIR);
  // Deleting a name that is not there is no failure.
  files_.erase(normal);
}

// Not announced as a change: the hook does not hear it and the stamps stay the same.
void MemoryFileSystem::SyncDirectory(const std::string& /*directory*/) {}

void MemoryFileSystem::CreateDirectories(const std::string& path) {
  const std::string normal = NormalPath(path);
  std::lock_guard lock(mutex_);
  if (!Changing(normal)) return;
  // Each step up to the root is checked before any folder is added, so a file in the way leaves
  // the tree without half of the new path. Folders already there are accepted.
  for (std::string step = normal; step != "/"; step = ParentOf(step)) {
    if (files_.count(step) > 0) ThrowFileError("create the folder", path, ENOTDIR);
  }
  AddDirectoryLocked(normal);
}

}  // namespace v4::fuzz
