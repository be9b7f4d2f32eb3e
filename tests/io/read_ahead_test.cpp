#include "io/read_ahead.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "io/file_names.hpp"
#include "support/counting_reads.hpp"
#include "support/outside_change.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

std::string ReadAll(FileSystem& fs, const std::string& path) {
  std::unique_ptr<InputFile> file = fs.OpenRead(path);
  std::string bytes;
  char chunk[3];  // smaller than the files, so that a read goes on where the last one ended
  while (std::size_t n = file->Read(chunk, sizeof chunk)) bytes.append(chunk, n);
  EXPECT_EQ(file->Size(), static_cast<std::int64_t>(bytes.size())) << path;
  return bytes;
}

// The stamp of the file at `path` as it stands, as an open for reading tells it.
FileStamp StampAsRead(const std::string& path) {
  std::optional<FileStamp> stamp = SystemFileSystem().OpenRead(path)->Stamp();
  EXPECT_TRUE(stamp) << path;
  return stamp.value_or(FileStamp{});
}

// The real file system telling no stamp by name.
class NoStamps final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::optional<FileStamp> StampOf(const std::string&) override { return std::nullopt; }
};

// A file kept is read once from memory, as it was read ahead; the next read, and any read
// after the run changed the file (under any spelling of its name), reaches the file itself.
TEST(ReadAhead, AKeptFileIsReadOnceAndNeverAfterTheRunChangedIt) {
  struct Case {
    const char* why;
    std::function<void(FileSystem&, const TempDir&)> change;  // none: read it as kept
    std::string expected;
  } cases[] = {
      {"read as kept", nullptr, "kept bytes"},
      {"written anew",
       [](FileSystem& fs, const TempDir& dir) {
         std::unique_ptr<OutputFile> file = fs.OpenWrite(dir / "N4.TXT", WriteMode::kTruncate);
         file->Write("written");
         file->Close();
       },
       "written"},
      {"appended to under another spelling",
       [](FileSystem& fs, const TempDir& dir) {
         fs.OpenWrite(dir / "n4.txt", WriteMode::kAppend)->Close();
         fs.Rename(dir / "other.txt", dir / "N4.TXT");
       },
       "other"},
      {"renamed away and back",
       [](FileSystem& fs, const TempDir& dir) {
         fs.Rename(dir / "N4.TXT", dir / "moved.txt");
         fs.Rename(dir / "moved.txt", dir / "N4.TXT");
       },
       "on disk"},
      {"removed and made again",
       [](FileSystem& fs, const TempDir& dir) {
         fs.Remove(dir / "N4.TXT");
         test::WriteBytes(dir / "N4.TXT", "made again");
       },
       "made again"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::WriteBytes(dir / "N4.TXT", "on disk");
    test::WriteBytes(dir / "other.txt", "other");
    test::CountingReads counting(SystemFileSystem());
    ReadAhead ahead(counting);
    ahead.Keep(dir / "N4.TXT", "kept bytes", StampAsRead(dir / "N4.TXT"));
    if (c.change) c.change(ahead, dir);
    EXPECT_EQ(ReadAll(ahead, dir / "N4.TXT"), c.expected) << c.why;
    EXPECT_EQ(counting.Reads("N4.TXT"), c.change ? 1 : 0) << c.why;
    EXPECT_EQ(ReadAll(ahead, dir / "N4.TXT"), c.change ? c.expected : "on disk") << c.why;
    EXPECT_EQ(ahead.KeptBytes(), 0u) << c.why;
  }
}

// The bytes kept stand for the file only while it has the stamp of the open they were read
// through: one that someone else changed since, or whose stamp cannot be told now, is read as
// it is now, from the file system.
TEST(ReadAhead, AKeptFileChangedBehindTheRunIsReadAsItIsNow) {
  for (const test::OutsideChangeCase& c : test::kOutsideChanges) {
    TempDir dir;
    const std::string path = dir / "N4.TXT";
    test::WriteBytes(path, "on disk");
    test::CountingReads counting(SystemFileSystem());
    ReadAhead ahead(counting);
    {
      std::unique_ptr<InputFile> file = SystemFileSystem().OpenRead(path);
      const std::optional<FileStamp> stamp = file->Stamp();
      ASSERT_EQ(stamp, SystemFileSystem().StampOf(path)) << c.name;
      ahead.Keep(path, ReadRest(*file), *stamp);
    }
    // A change shows in the file's stamp once the clock of the file system, which ticks
    // coarsely, has moved on from the write that made the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string now =
        c.change == test::OutsideChange::kAppended ? "on disk, and more" : "on DISK";
    test::MakeOutsideChange(c.change, path, now);
    EXPECT_EQ(ReadAll(ahead, path), now) << c.name;
    EXPECT_EQ(counting.Reads("N4.TXT"), 1) << c.name;
    EXPECT_EQ(ahead.KeptBytes(), 0u) << c.name;
  }
  TempDir dir;
  test::WriteBytes(dir / "N4.TXT", "on disk");
  NoStamps no_stamps(SystemFileSystem());
  ReadAhead ahead(no_stamps);
  ahead.Keep(dir / "N4.TXT", "kept bytes", StampAsRead(dir / "N4.TXT"));
  EXPECT_EQ(ReadAll(ahead, dir / "N4.TXT"), "on disk");
  EXPECT_EQ(ahead.KeptBytes(), 0u);
}

TEST(ReadAhead, DiscardDropsTheFilesOfOneFolder) {
  TempDir a;
  TempDir b;
  test::WriteBytes(a / "x.txt", "a on disk");
  test::WriteBytes(b / "x.txt", "b on disk");
  ReadAhead ahead(SystemFileSystem());
  ahead.Keep(a / "x.txt", "a kept", StampAsRead(a / "x.txt"));
  ahead.Keep(b / "x.txt", "b kept", StampAsRead(b / "x.txt"));
  EXPECT_EQ(ahead.KeptBytes(), 12u);
  ahead.Discard(a.path());
  EXPECT_EQ(ReadAll(ahead, a / "x.txt"), "a on disk");
  EXPECT_EQ(ReadAll(ahead, b / "x.txt"), "b kept");
  ahead.Keep(a / "x.txt", "a kept", StampAsRead(a / "x.txt"));
  ahead.DiscardAll();
  EXPECT_EQ(ReadAll(ahead, a / "x.txt"), "a on disk");
  EXPECT_EQ(ahead.KeptBytes(), 0u);
}

}  // namespace
}  // namespace v4
