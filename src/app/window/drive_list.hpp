#pragma once

#include <string>
#include <vector>

#include "io/file_system.hpp"

namespace v4::window {

// One entry of the drive list.
struct DriveEntry {
  std::string text;  // as the list shows it (UTF-8): the root folder and, where there is one,
                     // its label
  std::string root;  // the folder whose tree the run searches
};

// The entries of the drive list: `volumes` (the mounted, ready file systems, whose roots are
// folders) in order of their roots, then `home` and the folders of `used_before` (most recent
// first) that are still folders. Each folder is listed once, at its first place. The list's last
// entry, the one that opens the folder chooser, is the window's.
std::vector<DriveEntry> MergeDriveList(std::vector<DriveEntry> volumes, const std::string& home,
                                       const std::vector<std::string>& used_before, FileSystem& fs);

// The entry of a folder, compared exactly; -1 when it is not listed.
int DriveIndexOf(const std::vector<DriveEntry>& drives, const std::string& folder);

// The entry selected at start: the folder used last when it is listed, else the home folder.
// The root of the whole file system is never preselected, not even when it was used last: one
// press of Execute there converts every data set of the machine, so the user picks it anew
// each time. -1 when there is no such entry.
int StartDriveIndex(const std::vector<DriveEntry>& drives,
                    const std::vector<std::string>& used_before, const std::string& home);

}  // namespace v4::window
