#include "app/window/drive_list.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace v4::window {
namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// True when `folder` is `root` or lies below it (whole names compared, so "/mnt/a" does not
// hold "/mnt/ab").
bool Holds(std::string root, const std::string& folder) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty() || folder.compare(0, root.size(), root) != 0) return false;
  return folder.size() == root.size() || root.back() == '/' || folder[root.size()] == '/';
}

}  // namespace

std::vector<DriveEntry> ListDrives() {
  std::vector<DriveEntry> drives;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QString root = volume.rootPath();
    if (!QFileInfo(root).isDir()) continue;  // a single file mounted in place
    const std::string native_root = Native(root);
    if (std::any_of(drives.begin(), drives.end(),
                    [&](const DriveEntry& d) { return d.root == native_root; })) {
      continue;
    }
    QString text = root;
    if (!volume.name().isEmpty()) text += " [" + volume.name() + "]";
    drives.push_back({text, native_root});
  }
  std::sort(drives.begin(), drives.end(),
            [](const DriveEntry& a, const DriveEntry& b) { return a.root < b.root; });
  const QString home = QDir::homePath();
  const std::string native_home = Native(home);
  if (QFileInfo(home).isDir() &&
      std::none_of(drives.begin(), drives.end(),
                   [&](const DriveEntry& d) { return d.root == native_home; })) {
    drives.push_back({home, native_home});
  }
  return drives;
}

int CurrentDriveIndex(const std::vector<DriveEntry>& drives, const std::string& current_folder) {
  int best = -1;
  for (std::size_t i = 0; i < drives.size(); ++i) {
    if (!Holds(drives[i].root, current_folder)) continue;
    if (best < 0 || drives[i].root.size() > drives[static_cast<std::size_t>(best)].root.size()) {
      best = static_cast<int>(i);
    }
  }
  return best;
}

int CurrentDriveIndex(const std::vector<DriveEntry>& drives) {
  return CurrentDriveIndex(drives, Native(QDir::currentPath()));
}

}  // namespace v4::window
