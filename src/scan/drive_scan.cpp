#include "scan/drive_scan.hpp"

#include "io/file_names.hpp"

namespace v4 {
namespace {

constexpr const char* kMarkerName = "N1A.txt";
constexpr const char* kConvertedName = "X1.txt";

bool IsSkippedRootFolder(const std::string& name) { return EqualsIgnoringAsciiCase(name, "TYUJYOU"); }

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

void Scan(FileSystem& fs, const std::string& folder, bool is_root,
          std::vector<std::string>& data_sets,
          const std::function<void(const std::string&)>& visiting) {
  if (visiting) visiting(folder);
  std::vector<DirectoryEntry> entries = fs.List(folder);
  if (SizeOfListed(fs, folder, entries, kMarkerName) >= 1 &&
      SizeOfListed(fs, folder, entries, kConvertedName) < 1) {
    data_sets.push_back(folder);
  }
  for (const DirectoryEntry& entry : entries) {
    if (entry.kind != EntryKind::kDirectory) continue;
    if (is_root && IsSkippedRootFolder(entry.name)) continue;
    Scan(fs, folder + entry.name + "/", false, data_sets, visiting);
  }
}

}  // namespace

void ScanFolder(FileSystem& fs, const std::string& root, std::vector<std::string>& data_sets,
                const std::function<void(const std::string& folder)>& visiting) {
  std::string folder = root;
  if (folder.empty() || folder.back() != '/') folder += '/';
  Scan(fs, folder, true, data_sets, visiting);
}

}  // namespace v4
