#include "scan/drive_scan.hpp"

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"

namespace v4 {
namespace {

constexpr const char* kMarkerName = "N1A.txt";
constexpr const char* kConvertedName = "X1.txt";

bool IsSkippedRootFolder(const std::string& name) {
  return EqualsIgnoringAsciiCase(name, "TYUJYOU");
}

// The size of the first file (in byte order) whose name matches, or -1.
std::int64_t SizeOfListed(FileSystem& fs, const std::string& folder,
                          const std::vector<DirectoryEntry>& entries, const char* name) {
  for (const DirectoryEntry& entry : entries) {
    if (entry.kind == EntryKind::kFile && EqualsIgnoringAsciiCase(entry.name, name)) {
      std::optional<std::int64_t> size = fs.FileSize(folder + entry.name);
      return size ? *size : -1;
    }
  }
  return -1;
}

// The texts of what the walk passes over.
// `failure` says which folder could not be listed and why.
std::string UnlistedFolderWarning(const std::string& failure) {
  return Tr("{1}: the data sets in it and below it were not searched", {failure});
}
std::string FolderLinkWarning(const std::string& path) {
  return Tr(
      "the symbolic link \"{1}\" leads to a folder and was not followed: data sets behind "
      "it were not searched",
      {path});
}
std::string MarkerLinkWarning(const std::string& path) {
  return Tr("the symbolic link \"{1}\" was not followed: its folder was not taken for a data set",
            {path});
}

struct Walk {
  FileSystem& fs;
  std::optional<std::uint64_t> device;
  std::vector<std::string>& data_sets;
  const std::function<bool(const std::string&)>& visiting;
  std::vector<std::string>* warnings;

  void Warn(std::string text) {
    if (warnings != nullptr) warnings->push_back(std::move(text));
  }
};

// A listed entry that is neither file nor folder is a symbolic link, a device or the like; the
// walk follows none of them, and tells of the links that hide a folder, or the marker of a
// folder that is no data set without it. What cannot even be examined is passed over.
void CheckNotFollowed(Walk& walk, const std::string& folder, const std::string& name,
                      bool has_marker) {
  if (walk.warnings == nullptr) return;
  const std::string path = folder + name;
  if (walk.fs.IsDirectory(path)) {
    walk.Warn(FolderLinkWarning(path));
    return;
  }
  if (has_marker || !EqualsIgnoringAsciiCase(name, kMarkerName)) return;
  try {
    if (walk.fs.FileSize(path).value_or(0) > 0) walk.Warn(MarkerLinkWarning(path));
  } catch (const ConversionError&) {
  }
}

bool Scan(Walk& walk, const std::string& folder, bool is_root) {
  FileSystem& fs = walk.fs;
  std::vector<std::string>& data_sets = walk.data_sets;
  if (walk.visiting && !walk.visiting(folder)) return false;
  std::vector<DirectoryEntry> entries;
  try {
    entries = fs.List(folder);
  } catch (const ConversionError& error) {
    // A folder that cannot be read holds no data set to convert; the walk goes on beside it.
    walk.Warn(UnlistedFolderWarning(error.what()));
  }
  const bool has_marker = SizeOfListed(fs, folder, entries, kMarkerName) >= 1;
  if (has_marker && SizeOfListed(fs, folder, entries, kConvertedName) < 1) {
    data_sets.push_back(folder);
  }
  for (const DirectoryEntry& entry : entries) {
    if (is_root && IsSkippedRootFolder(entry.name)) continue;
    if (entry.kind == EntryKind::kOther) CheckNotFollowed(walk, folder, entry.name, has_marker);
    if (entry.kind != EntryKind::kDirectory) continue;
    std::string subfolder = folder + entry.name + kPathSeparator;
    if (walk.device && fs.DeviceOf(subfolder) != walk.device) continue;
    if (!Scan(walk, subfolder, false)) return false;
  }
  return true;
}

}  // namespace

bool ScanFolder(FileSystem& fs, const std::string& root, std::vector<std::string>& data_sets,
                const std::function<bool(const std::string& folder)>& visiting,
                std::vector<std::string>* warnings) {
  std::string folder = root;
  if (folder.empty() || !IsPathSeparator(folder.back())) folder += kPathSeparator;
  Walk walk{fs, fs.DeviceOf(folder), data_sets, visiting, warnings};
  return Scan(walk, folder, true);
}

}  // namespace v4
