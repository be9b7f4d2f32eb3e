#include "scan/drive_scan.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "io/errors.hpp"
#include "io/forwarding_file_system.hpp"
#include "io/path_form.hpp"
#include "support/deep_folder.hpp"
#include "support/faulty_file_system.hpp"
#include "support/test_files.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace v4 {
namespace {

using test::TempDir;
using test::WriteBytes;

std::vector<std::string> Scan(const std::string& root) {
  std::vector<std::string> found;
  ScanFolder(SystemFileSystem(), root, found);
  for (std::string& folder : found) folder = folder.substr(root.size());
  return found;
}

// Folders below the root as the scan gives them: with the system's own separator.
std::vector<std::string> Folders(std::initializer_list<const char*> folders) {
  std::vector<std::string> native;
  for (const char* folder : folders) native.push_back(NativePath(folder));
  return native;
}

TEST(DriveScan, ListsUnconvertedDataSetsDepthFirst) {
  TempDir root;
  WriteBytes(root / "N1A.TXT", "1");    // the root itself is a data set
  WriteBytes(root / "b/N1A.txt", "1");  // parent before child
  WriteBytes(root / "b/c/n1a.TXT", "1");
  WriteBytes(root / "a/N1A.TXT", "");          // empty marker: not a data set
  WriteBytes(root / "a/deeper/N1A.TXT", "1");  // but its subfolders are searched
  WriteBytes(root / "d/N1A.TXT", "1");         // converted: not listed
  WriteBytes(root / "d/X1.TXT", "1");
  WriteBytes(root / "e/N1A.TXT", "1");  // an empty X1.txt does not count
  WriteBytes(root / "e/x1.txt", "");
  WriteBytes(root / "TyuJyou/N1A.TXT", "1");    // passed over directly in the root
  WriteBytes(root / "f/tyujyou/N1A.TXT", "1");  // but searched deeper down
  EXPECT_EQ(Scan(root.path()), Folders({"/", "/a/deeper/", "/b/", "/b/c/", "/e/", "/f/tyujyou/"}));
}

TEST(DriveScan, DoesNotFollowLinksAndGoesOnPastUnreadableFolders) {
  TempDir root;
  WriteBytes(root / "real/N1A.TXT", "1");
  std::error_code link_error;
  std::filesystem::create_directory_symlink(root / "real", root / "link", link_error);
#ifdef _WIN32
  // Links need a privilege on Windows and do not exist under Wine: then the scan finds the
  // same without one. Permissions do not make a folder unreadable there.
  const bool locks = false;
#else
  ASSERT_FALSE(link_error) << link_error.message();
  // Permissions do not bind root; the link rule still shows.
  const bool locks = ::geteuid() != 0;
#endif
  WriteBytes(root / "locked/N1A.TXT", "1");
  WriteBytes(root / "z/N1A.TXT", "1");
  std::filesystem::permissions(root / "locked", std::filesystem::perms::none);
  std::vector<std::string> found = Scan(root.path());
  std::filesystem::permissions(root / "locked", std::filesystem::perms::owner_all);
  if (locks) {
    EXPECT_EQ(found, Folders({"/real/", "/z/"}));
  } else {
    EXPECT_EQ(found, Folders({"/locked/", "/real/", "/z/"}));
  }
  // A listing that fails, for root as for anyone.
  test::FaultyFileSystem unreadable(
      SystemFileSystem(), {test::FaultOperation::kList, NativePath("*/locked/"), 1, EACCES});
  found.clear();
  const ScanResult result = ScanFolder(unreadable, root.path(), found);
  EXPECT_FALSE(result.stopped);
  EXPECT_TRUE(result.unreached);  // what "locked" holds was not searched
  EXPECT_EQ(found, (std::vector<std::string>{root / "real/", root / "z/"}));
  EXPECT_EQ(unreadable.failures(), 1);
}

// The real file system, but the folder named "mnt" lies on a file system of its own.
class MountingFileSystem final : public ForwardingFileSystem {
 public:
  MountingFileSystem() : ForwardingFileSystem(SystemFileSystem()) {}
  std::optional<std::uint64_t> DeviceOf(const std::string& p) override {
    return p.find(NativePath("/mnt/")) != std::string::npos ? 4242 : inner().DeviceOf(p);
  }
};

TEST(DriveScan, StaysOnTheDrivesFileSystemAndStopsWhenAsked) {
  TempDir root;
  WriteBytes(root / "a/N1A.TXT", "1");
  WriteBytes(root / "mnt/N1A.TXT", "1");  // another drive mounted inside this one
  WriteBytes(root / "z/N1A.TXT", "1");
  MountingFileSystem fs;
  std::vector<std::string> found;
  const ScanResult result = ScanFolder(fs, root.path(), found);
  EXPECT_FALSE(result.stopped);
  EXPECT_FALSE(result.unreached);  // another drive is no part of the search
  EXPECT_EQ(found, (std::vector<std::string>{root / "a/", root / "z/"}));

  found.clear();
  int visited = 0;
  EXPECT_TRUE(ScanFolder(SystemFileSystem(), root.path(), found, [&](const std::string&) {
                return ++visited < 2;
              }).stopped);
  EXPECT_EQ(visited, 2);
  EXPECT_TRUE(found.empty());  // the walk ended on entering "a", before its test
}

// The real file system, but the folder "locked" cannot be opened, whoever runs the test.
class LockingFileSystem final : public ForwardingFileSystem {
 public:
  LockingFileSystem() : ForwardingFileSystem(SystemFileSystem()) {}
  // A folder that is there but cannot be listed fails as the real one does.
  std::vector<DirectoryEntry> List(const std::string& directory) override {
    if (Locked(directory)) ThrowFileError("list the folder", directory, EACCES);
    return inner().List(directory);
  }
  bool IsReadableDirectory(const std::string& path) override {
    return !Locked(path) && inner().IsReadableDirectory(path);
  }

 private:
  static bool Locked(const std::string& path) { return path.find("/locked") != std::string::npos; }
};

TEST(DriveScan, TellsWhatItPassesOver) {
#ifdef _WIN32
  GTEST_SKIP() << "the case is made of symbolic links, which Windows gives only with a privilege "
                  "and Wine not at all";
#endif
  TempDir root;
  WriteBytes(root / "locked/N1A.TXT", "1");
  std::filesystem::create_directories(root / "empty");  // lists nothing, and that is all
  WriteBytes(root / "real/N1A.TXT", "1");
  std::filesystem::create_directory_symlink(root / "real", root / "link");
  WriteBytes(root / "elsewhere/N1A.TXT", "1");
  WriteBytes(root / "linked/X2.TXT", "1");
  std::filesystem::create_symlink(root / "elsewhere/N1A.TXT", root / "linked/N1A.TXT");
  std::filesystem::create_symlink(root / "gone", root / "dangling");  // leads nowhere: no word
  std::filesystem::create_directory_symlink(root / "real", root / "tyujyou");  // passed over
  LockingFileSystem fs;
  std::vector<std::string> found;
  std::vector<std::string> warnings;
  const ScanResult result = ScanFolder(fs, root.path(), found, {}, &warnings);
  EXPECT_FALSE(result.stopped);
  EXPECT_TRUE(result.unreached);  // "locked"; the links are passed over by design
  EXPECT_EQ(found, (std::vector<std::string>{root / "elsewhere/", root / "real/"}));
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "the symbolic link \"" + root / "link" +
                    "\" leads to a folder and was not followed: data sets behind it were not "
                    "searched",
                "the symbolic link \"" + root / "linked/N1A.TXT" +
                    "\" was not followed: its folder was not taken for a data set",
                "cannot list the folder \"" + root / "locked/" +
                    "\": Permission denied: the data sets in it and below it were not searched"}));
}

// 30 levels of 150-character names: far longer than the longest path the system takes in one
// call on Linux (4096 bytes), well within what Windows takes in the long form (under Wine, as
// deep as its host lets it: see DeepFolder).
TEST(DriveScan, ReachesDataSetsHoweverDeepTheyLie) {
  TempDir root;
  test::DeepFolder deep(root.path(), 30, 150);
  const std::string sep(1, kPathSeparator);
  WriteBytes(deep.alias() + sep + "N1A.TXT", "1");
  WriteBytes(deep.alias() + NativePath("/done/N1A.TXT"), "1");  // converted: not listed
  WriteBytes(deep.alias() + NativePath("/done/X1.TXT"), "1");
  WriteBytes(deep.alias() + NativePath("/sub/N1A.TXT"), "1");
  WriteBytes(root / "z/N1A.TXT", "1");
  std::vector<std::string> found;
  std::vector<std::string> warnings;
  const ScanResult result = ScanFolder(SystemFileSystem(), root.path(), found, {}, &warnings);
  EXPECT_FALSE(result.unreached);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(found, (std::vector<std::string>{deep.path() + sep, deep.path() + NativePath("/sub/"),
                                             root / "z/"}));
  EXPECT_TRUE(test::RemoveTree(deep.top()));
}

// The real file system, but a folder named "hidden" and the marker in "odd" cannot be examined,
// whoever runs the test; each fails as the real one does.
class HidingFileSystem final : public ForwardingFileSystem {
 public:
  HidingFileSystem() : ForwardingFileSystem(SystemFileSystem()) {}
  std::optional<std::uint64_t> DeviceOf(const std::string& path) override {
    if (path.find(NativePath("/hidden")) != std::string::npos) {
      ThrowFileError("examine", path, EACCES);
    }
    return inner().DeviceOf(path);
  }
  std::optional<std::int64_t> FileSize(const std::string& path) override {
    if (path.find(NativePath("/odd/N1A")) != std::string::npos) {
      ThrowFileError("examine", path, EACCES);
    }
    return inner().FileSize(path);
  }
};

TEST(DriveScan, TellsOfFoldersItCouldNotSearchInFullAndGoesOn) {
  TempDir root;
  WriteBytes(root / "a/hidden/N1A.TXT", "1");
  WriteBytes(root / "a/hidden2/N1A.TXT", "1");  // told of with the first
  WriteBytes(root / "a/seen/N1A.TXT", "1");
  WriteBytes(root / "odd/N1A.TXT", "1");  // cannot be told a data set: not taken
  WriteBytes(root / "odd/below/N1A.TXT", "1");
  WriteBytes(root / "z/N1A.TXT", "1");
  HidingFileSystem fs;
  std::vector<std::string> found;
  std::vector<std::string> warnings;
  const ScanResult result = ScanFolder(fs, root.path(), found, {}, &warnings);
  EXPECT_FALSE(result.stopped);
  EXPECT_TRUE(result.unreached);
  EXPECT_EQ(found, (std::vector<std::string>{root / "a/seen/", root / "odd/below/", root / "z/"}));
  const std::string reason = "\": " + std::string(std::strerror(EACCES)) + ": the folder \"";
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "cannot examine \"" + root / "a/hidden/" + reason + root / "a/" +
                    "\" was not searched in full, data sets in it may have been missed",
                "cannot examine \"" + root / "odd/N1A.TXT" + reason + root / "odd/" +
                    "\" was not searched in full, data sets in it may have been missed"}));

  // Without warnings asked for, the walk is the same.
  std::vector<std::string> found_quietly;
  EXPECT_TRUE(ScanFolder(fs, root.path(), found_quietly).unreached);
  EXPECT_EQ(found_quietly, found);
}

TEST(DriveScan, AnEmptyTreeListsNothing) {
  TempDir root;
  std::filesystem::create_directories(test::FsPath(root / "x/y"));
  EXPECT_TRUE(Scan(root.path()).empty());
}

}  // namespace
}  // namespace v4
