#include "scan/drive_scan.hpp"

#include "io/file_names.hpp"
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

struct Walk {
  FileSystem& fs;
  std::optional<std::uint64_t> device;
  std::vector<std::string>& data_sets;
  const std::function<bool(const std::string&)>& visiting;
};

bool Scan(Walk& walk, const std::string& folder, bool is_root) {
  FileSystem& fs = walk.fs;
  std::vector<std::string>& data_sets = walk.data_sets;
  if (walk.visiting && !walk.visiting(folder)) return false;
  std::vector<DirectoryEntry> entries = fs.List(folder);
  if (SizeOfListed(fs, folder, entries, kMarkerName) >= 1 &&
      SizeOfListed(fs, folder, entries, kConvertedName) < 1) {
    data_sets.push_back(folder);
  }
  for (const DirectoryEntry& entry : entries) {
    if (entry.kind != EntryKind::kDirectory) continue;
    if (is_root && IsSkippedRootFolder(entry.name)) continue;
    std::string subfolder = folder + entry.name + kPathSeparator;
    if (walk.device && fs.DeviceOf(subfolder) != walk.device) continue;
    if (!Scan(walk, subfolder, false)) return false;
  }
  return true;
}

}  // namespace

bool ScanFolder(FileSystem& fs, const std::string& root, std::vector<std::string>& data_sets,
                const std::function<bool(const std::string& folder)>& visiting) {
  std::string folder = root;
  if (folder.empty() || !IsPathSeparator(folder.back())) folder += kPathSeparator;
  Walk walk{fs, fs.DeviceOf(folder), data_sets, visiting};
  return Scan(walk, folder, true);
}

}  // namespace v4
