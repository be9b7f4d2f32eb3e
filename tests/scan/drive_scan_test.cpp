#include "scan/drive_scan.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/path_form.hpp"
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
}

// The real file system, but the folder named "mnt" lies on a file system of its own.
class MountingFileSystem final : public FileSystem {
 public:
  std::vector<DirectoryEntry> List(const std::string& d) override { return real_.List(d); }
  std::optional<std::int64_t> FileSize(const std::string& p) override { return real_.FileSize(p); }
  bool IsDirectory(const std::string& p) override { return real_.IsDirectory(p); }
  std::optional<std::uint64_t> DeviceOf(const std::string& p) override {
    return p.find(NativePath("/mnt/")) != std::string::npos ? 4242 : real_.DeviceOf(p);
  }
  bool IsReadableDirectory(const std::string& p) override { return real_.IsReadableDirectory(p); }
  std::unique_ptr<InputFile> OpenRead(const std::string& p) override { return real_.OpenRead(p); }
  std::string ReadTail(const std::string& p, std::size_t n) override {
    return real_.ReadTail(p, n);
  }
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m) override {
    return real_.OpenWrite(p, m);
  }
  void Rename(const std::string& a, const std::string& b) override { real_.Rename(a, b); }
  void Remove(const std::string& p) override { real_.Remove(p); }
  void SyncDirectory(const std::string& d) override { real_.SyncDirectory(d); }
  void CreateDirectories(const std::string& p) override { real_.CreateDirectories(p); }

 private:
  FileSystem& real_ = SystemFileSystem();
};

TEST(DriveScan, StaysOnTheDrivesFileSystemAndStopsWhenAsked) {
  TempDir root;
  WriteBytes(root / "a/N1A.TXT", "1");
  WriteBytes(root / "mnt/N1A.TXT", "1");  // another drive mounted inside this one
  WriteBytes(root / "z/N1A.TXT", "1");
  MountingFileSystem fs;
  std::vector<std::string> found;
  EXPECT_TRUE(ScanFolder(fs, root.path(), found));
  EXPECT_EQ(found, (std::vector<std::string>{root / "a/", root / "z/"}));

  found.clear();
  int visited = 0;
  EXPECT_FALSE(ScanFolder(SystemFileSystem(), root.path(), found,
                          [&](const std::string&) { return ++visited < 2; }));
  EXPECT_EQ(visited, 2);
  EXPECT_TRUE(found.empty());  // the walk ended on entering "a", before its test
}

TEST(DriveScan, AnEmptyTreeListsNothing) {
  TempDir root;
  std::filesystem::create_directories(test::FsPath(root / "x/y"));
  EXPECT_TRUE(Scan(root.path()).empty());
}

}  // namespace
}  // namespace v4
