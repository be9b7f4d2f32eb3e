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
std::int64_t SizeOfListed(FileReader& fs, const std::string& folder,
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
// `failure` says which entry of `folder` could not be examined and why.
std::string UnexaminedEntryWarning(const std::string& failure, const std::string& folder) {
  return Tr(
      "{1}: the folder \"{2}\" was not searched in full, data sets in it may have been "
      "missed",
      {failure, folder});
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
  FileReader& fs;
  std::optional<std::uint64_t> device;
  std::vector<std::string>& data_sets;
  const std::function<bool(const std::string&)>& visiting;
  std::vector<std::string>* warnings;
  bool unreached = false;

  void Warn(std::string text) {
    if (warnings != nullptr) warnings->push_back(std::move(text));
  }
  // What the walk could not reach: told, and the walk is no longer complete.
  void Unreached(std::string text) {
    unreached = true;
    Warn(std::move(text));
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
  FileReader& fs = walk.fs;
  if (walk.visiting && !walk.visiting(folder)) return false;
  std::vector<DirectoryEntry> entries;
  try {
    entries = fs.List(folder);
  } catch (const ConversionError& error) {
    // A folder that cannot be read holds no data set to convert; the walk goes on beside it.
    walk.Unreached(UnlistedFolderWarning(error.what()));
    return true;
  }
  // The first entry that could not be examined: the folder is then told of once.
  std::string failure;
  bool has_marker = false;
  try {
    has_marker = SizeOfListed(fs, folder, entries, kMarkerName) >= 1;
    if (has_marker && SizeOfListed(fs, folder, entries, kConvertedName) < 1) {
      walk.data_sets.push_back(folder);
    }
  } catch (const ConversionError& error) {
    // Whether it is a data set, or one converted already, cannot be told: it is not taken.
    failure = error.what();
  }
  // The subfolders to walk: on the drive's own file system, and examined before any of them is
  // walked so that what could not be comes first.
  std::vector<bool> walked(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DirectoryEntry& entry = entries[i];
    if (entry.kind != EntryKind::kDirectory || (is_root && IsSkippedRootFolder(entry.name))) {
      continue;
    }
    if (!walk.device) {
      walked[i] = true;
      continue;
    }
    try {
      walked[i] = fs.DeviceOf(folder + entry.name + kPathSeparator) == walk.device;
    } catch (const ConversionError& error) {
      if (failure.empty()) failure = error.what();
    }
  }
  if (!failure.empty()) walk.Unreached(UnexaminedEntryWarning(failure, folder));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DirectoryEntry& entry = entries[i];
    if (is_root && IsSkippedRootFolder(entry.name)) continue;
    if (entry.kind == EntryKind::kOther) CheckNotFollowed(walk, folder, entry.name, has_marker);
    if (walked[i] && !Scan(walk, folder + entry.name + kPathSeparator, false)) return false;
  }
  return true;
}

}  // namespace

ScanResult ScanFolder(FileReader& fs, const std::string& root, std::vector<std::string>& data_sets,
                      const std::function<bool(const std::string& folder)>& visiting,
                      std::vector<std::string>* warnings) {
  std::string folder = root;
  if (folder.empty() || !IsPathSeparator(folder.back())) folder += kPathSeparator;
  Walk walk{fs, std::nullopt, data_sets, visiting, warnings};
  try {
    walk.device = fs.DeviceOf(folder);
  } catch (const ConversionError& error) {
    walk.Unreached(UnlistedFolderWarning(error.what()));
    return {false, true};
  }
  const bool finished = Scan(walk, folder, true);
  return {!finished, walk.unreached};
}

}  // namespace v4
