#pragma once

#include <QString>
#include <string>
#include <vector>

namespace v4::window {

// One entry of the drive list.
struct DriveEntry {
  QString text;      // as the list shows it: the root folder and, where there is one, its label
  std::string root;  // the folder whose tree the run searches
};

// The mounted, ready file systems (those whose root is a folder), in order of their roots,
// followed by the user's home folder unless a file system has that root already.
std::vector<DriveEntry> ListDrives();

// The entry that holds `current_folder`: the one with the longest root that is the folder or
// one of its parents (so the home folder wins over "/" for a folder below it); -1 for none.
int CurrentDriveIndex(const std::vector<DriveEntry>& drives, const std::string& current_folder);

// The entry of the current folder of the process, or -1.
int CurrentDriveIndex(const std::vector<DriveEntry>& drives);

}  // namespace v4::window
