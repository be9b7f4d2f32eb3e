/*
 * Gathers the folders the window can offer and picks the one to start with. Mounted volumes come
 * first, sorted by path, then the home folder and those used before. DriveIndexOf serves both as
 * the test that keeps a folder from being listed twice and as the lookup for the start choice.
 * Paths are compared and kept in the file system's encoding, while the text shown is a QString.
 */
#include "app/window/drive_list.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace v4::window {
namespace {

constexpr const char* kWholeFileSystem = "/";

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromNative(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

std::string HomeFolder() { return Native(QDir::homePath()); }

std::vector<DriveEntry> ListDrives(const std::vector<std::string>& used_before) {
  std::vector<DriveEntry> drives;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QString root = volume.rootPath();
    if (!QFileInfo(root).isDir()) continue;  // a single file mounted in place
    const std::string native_root = Native(root);
    // Two volumes can be mounted at one root, one over the other; the first reported gives the
    // entry its name.
    if (DriveIndexOf(drives, native_root) >= 0) continue;
    QString text = root;
    if (!volume.name().isEmpty()) text += " [" + volume.name() + "]";
    drives.push_back({text, native_root});
  }
  // Only the volumes are sorted. The folders added below keep their own order, home first, so
  // sorting must come before them.
  std::sort(drives.begin(), drives.end(),
            [](const DriveEntry& a, const DriveEntry& b) { return a.root < b.root; });

  std::vector<std::string> folders{HomeFolder()};
  folders.insert(folders.end(), used_before.begin(), used_before.end());
  // The list grows as the loop runs, so a folder repeated in the history, or equal to home or a
  // volume's root, is added once.
  for (const std::string& folder : folders) {
    // A folder used before that is gone (a stick not plugged in) is not offered; it stays in
    // the history and comes back when it is there again.
    if (folder.empty() || DriveIndexOf(drives, folder) >= 0 ||
        !QFileInfo(FromNative(folder)).isDir()) {
      continue;
    }
    drives.push_back({FromNative(folder), folder});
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
