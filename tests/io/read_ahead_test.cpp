#include "io/read_ahead.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "io/file_names.hpp"
#include "support/counting_reads.hpp"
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
    ahead.Keep(dir / "N4.TXT", "kept bytes");
    if (c.change) c.change(ahead, dir);
    EXPECT_EQ(ReadAll(ahead, dir / "N4.TXT"), c.expected) << c.why;
    EXPECT_EQ(counting.Reads("N4.TXT"), c.change ? 1 : 0) << c.why;
    EXPECT_EQ(ReadAll(ahead, dir / "N4.TXT"), c.change ? c.expected : "on disk") << c.why;
    EXPECT_EQ(ahead.KeptBytes(), 0u) << c.why;
  }
}

TEST(ReadAhead, DiscardDropsTheFilesOfOneFolder) {
  TempDir a;
  TempDir b;
  test::WriteBytes(a / "x.txt", "a on disk");
  test::WriteBytes(b / "x.txt", "b on disk");
  ReadAhead ahead(SystemFileSystem());
  ahead.Keep(a / "x.txt", "a kept");
  ahead.Keep(b / "x.txt", "b kept");
  EXPECT_EQ(ahead.KeptBytes(), 12u);
  ahead.Discard(a.path());
  EXPECT_EQ(ReadAll(ahead, a / "x.txt"), "a on disk");
  EXPECT_EQ(ReadAll(ahead, b / "x.txt"), "b kept");
  ahead.Keep(a / "x.txt", "a kept");
  ahead.DiscardAll();
  EXPECT_EQ(ReadAll(ahead, a / "x.txt"), "a on disk");
  EXPECT_EQ(ahead.KeptBytes(), 0u);
}

}  // namespace
}  // namespace v4
