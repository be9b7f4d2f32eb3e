#pragma once

#include <string>
#include <vector>

#include "app/window/drive_list.hpp"

namespace v4::window {

// The mounted, ready file systems whose roots are folders, each with its label where it has one.
std::vector<DriveEntry> MountedVolumes();

// The user's home folder, as DriveEntry::root spells folders.
std::string HomeFolder();

// The entries of the drive list on this machine: MergeDriveList of MountedVolumes(),
// HomeFolder() and `used_before`.
std::vector<DriveEntry> ListDrives(const std::vector<std::string>& used_before);

}  // namespace v4::window
