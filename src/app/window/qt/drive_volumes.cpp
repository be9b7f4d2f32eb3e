/*
 * Gathers the mounted volumes and the home folder from the toolkit and hands them to
 * MergeDriveList with the folders used before. Paths leave here in the file system's encoding,
 * ready for file access.
 */
#include "app/window/qt/drive_volumes.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "io/file_system.hpp"

namespace v4::window {
namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

std::string HomeFolder() { return Native(QDir::homePath()); }

std::vector<DriveEntry> MountedVolumes() {
  std::vector<DriveEntry> volumes;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QString root = volume.rootPath();
    if (!QFileInfo(root).isDir()) continue;  // a single file mounted in place
    QString text = root;
    if (!volume.name().isEmpty()) text += " [" + volume.name() + "]";
    // The text is UTF-8 for display, such as "/mnt/a [Data]"; the root stays a plain path without
    // the label.
    volumes.push_back({text.toStdString(), Native(root)});
  }
  return volumes;
}

std::vector<DriveEntry> ListDrives(const std::vector<std::string>& used_before) {
  return MergeDriveList(MountedVolumes(), HomeFolder(), used_before, SystemFileSystem());
}

}  // namespace v4::window
