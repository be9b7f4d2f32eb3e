#include "state/write_views.hpp"

#include <algorithm>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "state/conversion_state.hpp"

namespace v4 {
namespace {

// A folder as the views compare it: in the system's own form, without trailing separators (a
// root keeps its own, and a drive named without one, as a data set at a drive's root is, gets
// it).
std::string ComparedFolder(std::string_view folder) {
  std::string native = NativePath(folder);
  if (IsDriveOnly(native)) return native + kPathSeparator;
  while (native.size() > 1 && IsPathSeparator(native.back()) &&
         !IsDriveOnly(std::string_view(native).substr(0, native.size() - 1))) {
    native.pop_back();
  }
  return native;
}

}  // namespace

bool WriteView::Allowed(std::string_view folder) const {
  const std::vector<std::string> folders = Folders();
  return std::find(folders.begin(), folders.end(), ComparedFolder(folder)) != folders.end();
}

void WriteView::Check(const std::string& operation, const std::string& path) const {
  if (!Allowed(SplitPath(path).directory)) Refuse(operation, path);
}

void WriteView::Refuse(const std::string& operation, const std::string& path) {
  ThrowDataError(
      FileFailureMessage(operation, path, Tr("it lies outside the folders this step may change")));
}

void WriteView::Tell(const std::string& path, bool written) {
  inner().NoteChange({path, written, owner_.dataSetIndex});
}

std::unique_ptr<OutputFile> WriteView::OpenWrite(const std::string& path, WriteMode mode) {
  Check("write", path);
  std::unique_ptr<OutputFile> file = inner().OpenWrite(path, mode);
  Tell(path, true);
  return file;
}

std::unique_ptr<OutputFile> WriteView::OpenWriteKeeping(const std::string& path,
                                                        std::int64_t keep) {
  Check("write", path);
  std::unique_ptr<OutputFile> file = inner().OpenWriteKeeping(path, keep);
  Tell(path, true);
  return file;
}

void WriteView::Rename(const std::string& from, const std::string& to) {
  if (!Allowed(SplitPath(from).directory)) Refuse("rename \"" + from + "\" to", to);
  Check("rename \"" + from + "\" to", to);
  inner().Rename(from, to);
  Tell(from, false);
  Tell(to, true);
}

void WriteView::Remove(const std::string& path) {
  Check("delete", path);
  inner().Remove(path);
  Tell(path, false);
}

void WriteView::SyncDirectory(const std::string& directory) {
  if (!Allowed(directory)) Refuse(TrLater("make durable"), directory);
  inner().SyncDirectory(directory);
}

void WriteView::CreateDirectories(const std::string& path) {
  // Only a folder of its own, such as the settings folder not made yet.
  if (!Allowed(path)) Refuse("create the folder", path);
  inner().CreateDirectories(path);
}

namespace {

// Begins writing the file to the disk just before it is closed.
class WrittenOnClose final : public ForwardingOutputFile {
 public:
  using ForwardingOutputFile::ForwardingOutputFile;
  void Close() override {
    inner().BeginWriting();
    inner().Close();
  }
};

}  // namespace

std::unique_ptr<OutputFile> DataSetFolderWrites::OpenWrite(const std::string& path,
                                                           WriteMode mode) {
  std::unique_ptr<OutputFile> file = WriteView::OpenWrite(path, mode);
  if (!owner().beginWritingOnClose || mode != WriteMode::kTruncate) return file;
  return std::make_unique<WrittenOnClose>(std::move(file));
}

std::vector<std::string> DataSetFolderWrites::Folders() const {
  if (owner().dataSetDir.empty()) return {};
  return {ComparedFolder(owner().dataSetDir)};
}

std::vector<std::string> SharedFileWrites::Folders() const {
  std::vector<std::string> folders;
  // The pattern-data directories are prefixes that names are appended to.
  for (const std::string* prefix : {&owner().newPatternDir, &owner().oldPatternDir}) {
    if (!prefix->empty()) folders.push_back(ComparedFolder(SplitPath(*prefix + "x").directory));
  }
  folders.push_back(ComparedFolder(owner().settingsDir));
  return folders;
}

}  // namespace v4
