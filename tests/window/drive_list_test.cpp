#include "app/window/drive_list.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>

namespace v4::window {
namespace {

TEST(DriveListTest, ListsReadyFileSystemsAndTheHomeFolder) {
  const std::vector<DriveEntry> drives = ListDrives();
  ASSERT_FALSE(drives.empty());
  const std::string home = QDir::homePath().toStdString();
  int homes = 0;
  for (const DriveEntry& drive : drives) {
    SCOPED_TRACE(drive.root);
    EXPECT_TRUE(std::filesystem::is_directory(drive.root));
    EXPECT_TRUE(drive.text.startsWith(QString::fromStdString(drive.root)));
    if (drive.root == home) ++homes;
  }
  EXPECT_EQ(homes, 1);
  EXPECT_GE(CurrentDriveIndex(drives), 0) << "the current folder lies on a listed drive";
}

TEST(DriveListTest, CurrentDriveIsTheLongestRootHoldingTheFolder) {
  const std::vector<DriveEntry> drives = {
      {"/", "/"}, {"/mnt/a", "/mnt/a"}, {"/home/user", "/home/user"}};
  struct Case {
    const char* folder;
    int expected;
  };
  for (const Case& c :
       {Case{"/", 0}, Case{"/tmp/x", 0}, Case{"/mnt/a", 1}, Case{"/mnt/a/b", 1}, Case{"/mnt/ab", 0},
        Case{"/home/user/work", 2}, Case{"/home/users", 0}, Case{"relative", -1}}) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(CurrentDriveIndex(drives, c.folder), c.expected);
  }
  EXPECT_EQ(CurrentDriveIndex({}, "/tmp"), -1);
}

}  // namespace
}  // namespace v4::window
