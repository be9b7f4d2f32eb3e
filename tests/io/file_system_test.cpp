// The real file system behind the seam, alike on Linux and on Windows: what the conversion
// relies on from SystemFileSystem().

#include "io/file_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/path_form.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

void WriteFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
  std::unique_ptr<OutputFile> file = fs.OpenWrite(path, WriteMode::kTruncate);
  file->Write(bytes);
  file->Sync();
  file->Close();
}

std::vector<std::string> Names(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(SystemFileSystem, ListsNamesInByteOrderOfTheirUtf8WithTheirKinds) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  // Japanese names, one with a character whose code page 932 form ends in the byte of "\"
  // (表), an ASCII capital, which sorts before the small letters, and a folder.
  for (const char* name : {"b.txt", "表層.TXT", "A.TXT"}) WriteFile(fs, dir / name, "x");
  fs.CreateDirectories(dir / "現場/BOR-01");
  const std::vector<DirectoryEntry> entries = fs.List(dir.path());
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"A.TXT", "b.txt", "現場", "表層.TXT"}));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, EntryKind::kFile);
  EXPECT_EQ(entries[2].kind, EntryKind::kDirectory);
  EXPECT_EQ(Names(fs.List(dir / "現場")), std::vector<std::string>{"BOR-01"});
  EXPECT_TRUE(fs.List(dir / "none").empty());
  EXPECT_TRUE(fs.IsDirectory(dir / "現場"));
  EXPECT_TRUE(fs.IsReadableDirectory(dir / "現場/"));
  EXPECT_FALSE(fs.IsReadableDirectory(dir / "b.txt"));
  EXPECT_FALSE(fs.IsReadableDirectory(dir / "none"));
}

TEST(SystemFileSystem, WritesAppendsReplacesAndRemoves) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  const std::string a = dir / "a.txt";
  const std::string b = dir / "b.txt";
  WriteFile(fs, a, "first\r\n");
  {
    std::unique_ptr<OutputFile> append = fs.OpenWrite(a, WriteMode::kAppend);
    append->Write("second\r\n");
    append->Close();
  }
  EXPECT_EQ(test::ReadBytes(a), "first\r\nsecond\r\n");
  EXPECT_EQ(fs.ReadTail(a, 8), "second\r\n");
  EXPECT_EQ(fs.ReadTail(a, 100), "first\r\nsecond\r\n");
  EXPECT_EQ(fs.FileSize(a), 15);
  EXPECT_EQ(fs.FileSize(dir / "none"), std::nullopt);
  EXPECT_EQ(fs.FileSize(dir / "none/deeper"), std::nullopt);
  EXPECT_EQ(fs.FileSize(dir.path()), std::nullopt);  // a folder is no file

  WriteFile(fs, b, "old");
  fs.Rename(a, b);  // replaces b
  EXPECT_FALSE(test::Exists(a));
  EXPECT_EQ(ReadWholeFile(fs, b), "first\r\nsecond\r\n");
  fs.SyncDirectory(dir.path());
  fs.Remove(b);
  fs.Remove(b);  // already gone: nothing to do
  EXPECT_FALSE(test::Exists(b));
  EXPECT_EQ(fs.DeviceOf(dir.path()), fs.DeviceOf(dir / ""));
  fs.CreateDirectories(dir / "x/y");
  EXPECT_EQ(fs.DeviceOf(dir / "x/y"), fs.DeviceOf(dir.path()));
  EXPECT_NE(fs.DeviceOf(dir.path()), std::nullopt);
}

// An open that keeps a file's first bytes: what followed them goes, what is written follows
// them; a file shorter than the bytes to keep is refused and left as it was.
// A file open for reading tells its size and is read to its end in chunks of any size, also
// when it grew after it was opened.
TEST(SystemFileSystem, ReadsAFileToItsEndAndTellsItsSize) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  WriteFile(fs, dir / "a.txt", "abc");
  auto read_all = [](InputFile& file, std::size_t chunk) {
    std::string bytes;
    std::vector<char> buffer(chunk);
    while (std::size_t n = file.Read(buffer.data(), buffer.size())) bytes.append(buffer.data(), n);
    return bytes;
  };
  for (std::size_t chunk : {1, 2, 3, 4, 65536}) {
    SCOPED_TRACE(chunk);
    std::unique_ptr<InputFile> file = fs.OpenRead(dir / "a.txt");
    EXPECT_EQ(file->Size(), 3);
    EXPECT_EQ(read_all(*file, chunk), "abc");
    char byte;
    EXPECT_EQ(file->Read(&byte, 1), 0u);
  }
  std::unique_ptr<InputFile> file = fs.OpenRead(dir / "a.txt");
  std::unique_ptr<OutputFile> more = fs.OpenWrite(dir / "a.txt", WriteMode::kAppend);
  more->Write("de");
  more->Close();
  EXPECT_EQ(read_all(*file, 2), "abcde");
}

// An open file tells its stamp as StampOf tells that of the file at its name; another file
// that took the name by a rename tells another, though its size and modification time match.
TEST(SystemFileSystem, AnOpenFileTellsTheStampOfTheFileOpened) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  WriteFile(fs, dir / "a.txt", "abc");
  const std::optional<FileStamp> opened = fs.OpenRead(dir / "a.txt")->Stamp();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened, fs.StampOf(dir / "a.txt"));
  EXPECT_EQ(opened->size, 3);
  WriteFile(fs, dir / "b.txt", "xyz");
  std::filesystem::last_write_time(test::FsPath(dir / "b.txt"),
                                   std::filesystem::last_write_time(test::FsPath(dir / "a.txt")));
  fs.Rename(dir / "b.txt", dir / "a.txt");
  const std::optional<FileStamp> replaced = fs.OpenRead(dir / "a.txt")->Stamp();
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced, opened);
  EXPECT_EQ(replaced, fs.StampOf(dir / "a.txt"));
}

TEST(SystemFileSystem, WritesBehindTheBytesItKeeps) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    std::int64_t keep;
    std::string written;
    std::string after;
    const char* failure;  // the reason of the refusal, or nullptr
  } cases[] = {
      {"a new end behind the head", "head old end", 5, "new", "head new", nullptr},
      {"an append", "head", 4, "+tail", "head+tail", nullptr},
      {"nothing kept", "old", 0, "new", "new", nullptr},
      {"a file created", std::nullopt, 0, "new", "new", nullptr},
      {"only cut", "head old end", 4, "", "head", nullptr},
      {"a file too short", "abc", 5, "new", "abc", "it has 3 bytes, fewer than the 5 it keeps"},
      {"no file to keep bytes of", std::nullopt, 2, "new", "",
       "it has 0 bytes, fewer than the 2 it keeps"},
  };
  FileSystem& fs = SystemFileSystem();
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "KSPAT.DAT";
    if (c.before) WriteFile(fs, path, *c.before);
    std::string failure;
    try {
      std::unique_ptr<OutputFile> file = fs.OpenWriteKeeping(path, c.keep);
      if (!c.written.empty()) file->Write(c.written);
      file->Sync();
      file->Close();
    } catch (const ConversionError& error) {
      failure = error.what();
    }
    if (c.failure != nullptr) {
      EXPECT_EQ(failure, "cannot write \"" + NativePath(path) + "\": " + c.failure) << c.name;
      EXPECT_EQ(test::Exists(path), c.before.has_value()) << c.name;
    } else {
      EXPECT_EQ(failure, "") << c.name;
    }
    if (test::Exists(path)) {
      EXPECT_EQ(test::ReadBytes(path), c.after) << c.name;
    }
  }
}

TEST(SystemFileSystem, PathsLongerThanTheOldLimitWork) {
  // Windows limits paths to 260 characters (MAX_PATH) unless they are given in their long form.
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  std::string deep = dir.path();
  for (int i = 0; i < 12; ++i)
    deep = JoinPath(deep, "現場フォルダ名の長いもの-" + std::to_string(i));
  ASSERT_GT(deep.size(), 300u);
  fs.CreateDirectories(deep);
  EXPECT_TRUE(fs.IsReadableDirectory(deep));
  const std::string file = JoinPath(deep, "N1A.TXT");
  WriteFile(fs, file, "1");
  EXPECT_EQ(FileSizeOf(fs, JoinPath(deep, "n1a.txt")), 1);
  fs.Rename(file, JoinPath(deep, "X1.txt"));
  EXPECT_EQ(Names(fs.List(deep)), std::vector<std::string>{"X1.txt"});
  EXPECT_EQ(ReadWholeFile(fs, JoinPath(deep, "X1.txt")), "1");
  fs.Remove(JoinPath(deep, "X1.txt"));
  EXPECT_TRUE(fs.List(deep).empty());
}

TEST(SystemFileSystem, AFolderIsClaimedOnceAtATimeAndAddsNothingToIt) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  fs.CreateDirectories(dir / "set");
  WriteFile(fs, dir / "file", "x");
  {
    FolderClaim first = fs.ClaimFolder(dir / "set");
    ASSERT_EQ(first.state, FolderClaim::State::kClaimed);
    ASSERT_TRUE(first.lock);
    // A second claim, from this process or another, finds it taken.
    FolderClaim second = fs.ClaimFolder(dir / "set");
    EXPECT_EQ(second.state, FolderClaim::State::kInUse);
    EXPECT_FALSE(second.lock);
    // The folder is written as ever while claimed, and holds nothing of the claim.
    WriteFile(fs, dir / "set/a.txt", "a");
    fs.Rename(dir / "set/a.txt", dir / "set/b.txt");
    EXPECT_EQ(Names(fs.List(dir / "set")), std::vector<std::string>{"b.txt"});
  }
  // Given up with its handle.
  EXPECT_EQ(fs.ClaimFolder(dir / "set").state, FolderClaim::State::kClaimed);
  // No folder at the name: absent, or a file in its place.
  EXPECT_EQ(fs.ClaimFolder(dir / "absent").state, FolderClaim::State::kGone);
  EXPECT_EQ(fs.ClaimFolder(dir / "file").state, FolderClaim::State::kGone);
}

TEST(SystemFileSystem, ANameWithBytesThatAreNotUtf8Survives) {
  // Such a name comes from a settings file in code page 932 with an undecodable byte: inside
  // the program the byte stands as it is, and the listing gives it back the same.
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  const std::string name = "odd\x80\xFF-name";
  try {
    WriteFile(fs, dir / name, "x");
  } catch (const ConversionError& error) {
#ifdef _WIN32
    GTEST_SKIP() << "this file system cannot hold the name: " << error.what();
#else
    FAIL() << error.what();
#endif
  }
  EXPECT_EQ(Names(fs.List(dir.path())), std::vector<std::string>{name});
  EXPECT_EQ(FindFile(fs, dir / "ODD\x80\xFF-NAME"), dir / name);
  EXPECT_EQ(ReadWholeFile(fs, dir / name), "x");
}

TEST(SystemFileSystem, LinksAreListedAsOther) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  WriteFile(fs, dir / "target.txt", "x");
  fs.CreateDirectories(dir / "folder");
  std::error_code file_error;
  std::error_code folder_error;
  std::filesystem::create_symlink(test::FsPath(dir / "target.txt"), test::FsPath(dir / "file-link"),
                                  file_error);
  std::filesystem::create_directory_symlink(test::FsPath(dir / "folder"),
                                            test::FsPath(dir / "folder-link"), folder_error);
  const std::vector<DirectoryEntry> entries = fs.List(dir.path());
  if (entries.size() != 4) {
    // Links need a privilege on Windows, and Wine makes none.
    GTEST_SKIP() << "no links could be made here: " << file_error.message();
  }
  EXPECT_EQ(Names(entries),
            (std::vector<std::string>{"file-link", "folder", "folder-link", "target.txt"}));
  EXPECT_EQ(entries[0].kind, EntryKind::kOther);
  EXPECT_EQ(entries[2].kind, EntryKind::kOther);
  // Reading through a link still works, as it does for any program.
  EXPECT_EQ(fs.FileSize(dir / "file-link"), 1);
}

TEST(SystemFileSystem, AFailureNamesTheOperationAndThePathInTheSystemsForm) {
  TempDir dir;
  FileSystem& fs = SystemFileSystem();
  std::string missing = dir / "none/N1A.TXT";
  std::string given = missing;
  std::replace(given.begin(), given.end(), kPathSeparator, '/');  // "/" is taken on Windows too
  try {
    fs.OpenRead(given);
    FAIL() << "no failure";
  } catch (const ConversionError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("cannot read \"" + missing + "\": ", 0), 0u) << message;
    EXPECT_GT(message.size(), ("cannot read \"" + missing + "\": ").size()) << message;
  }
}

}  // namespace
}  // namespace v4
