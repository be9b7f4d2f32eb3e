#include "app/window/drive_list.hpp"

#include <algorithm>

#include "io/errors.hpp"

namespace v4::window {
namespace {

constexpr const char* kWholeFileSystem = "/";

bool IsFolder(FileSystem& fs, const std::string& path) {
  try {
    return fs.IsDirectory(path);
  } catch (const ConversionError&) {
    return false;  // one that cannot be looked at is not offered
  }
}

}  // namespace

std::vector<DriveEntry> MergeDriveList(std::vector<DriveEntry> volumes, const std::string& home,
                                       const std::vector<std::string>& used_before,
                                       FileSystem& fs) {
  std::vector<DriveEntry> drives;
  for (DriveEntry& volume : volumes) {
    if (DriveIndexOf(drives, volume.root) < 0) drives.push_back(std::move(volume));
  }
  std::sort(drives.begin(), drives.end(),
            [](const DriveEntry& a, const DriveEntry& b) { return a.root < b.root; });

  std::vector<std::string> folders{home};
  folders.insert(folders.end(), used_before.begin(), used_before.end());
  for (const std::string& folder : folders) {
    // A folder used before that is gone (a stick not plugged in) is not offered; it stays in
    // the history and comes back when it is there again.
    if (folder.empty() || DriveIndexOf(drives, folder) >= 0 || !IsFolder(fs, folder)) continue;
    drives.push_back({folder, folder});
  }
  return drives;
}

// Gives the position of the exact path, or -1; "/mnt/a" and "/mnt/a/" count as different.
int DriveIndexOf(const std::vector<DriveEntry>& drives, const std::string& folder) {
  const auto found = std::find_if(drives.begin(), drives.end(),
                                  [&](const DriveEntry& d) { return d.root == folder; });
  return found == drives.end() ? -1 : static_cast<int>(found - drives.begin());
}

int StartDriveIndex(const std::vector<DriveEntry>& drives,
                    const std::vector<std::string>& used_before, const std::string& home) {
  // An empty history puts an empty string in first place, which the loop skips, leaving home as
  // the only candidate.
  for (const std::string& folder :
       {used_before.empty() ? std::string() : used_before.front(), home}) {
    // The whole file system is not preselected even if it was used before: with "/" first in the
    // history and home at index 3, the result is 3.
    if (folder.empty() || folder == kWholeFileSystem) continue;
    const int index = DriveIndexOf(drives, folder);
    if (index >= 0) return index;
  }
  return -1;
}

}  // namespace v4::window
