#include "run/folder_read_ahead.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "io/file_names.hpp"
#include "run/run_threads.hpp"
#include "support/counting_reads.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

// A reading ahead with an owner of its thread of its own, which joins it before it goes.
struct ReadingAhead {
  ReadingAhead(FolderListingCache& listings, ReadAhead& into, std::vector<std::string> names)
      : reader(listings, into, std::move(names), threads) {}
  ~ReadingAhead() { threads.StopAndJoin(); }
  RunThreads threads;
  FolderReadAhead reader;
};

using test::TempDir;

// A run's file systems: the listings, and the read-ahead in front of them.
struct Layers {
  Layers() : listings(counting), ahead(listings) { listings.Enable(true); }
  test::CountingReads counting{SystemFileSystem()};
  FolderListingCache listings;
  ReadAhead ahead;
};

// Waits until the thread has kept `bytes` (a folder not yet begun is not waited for by Take).
void WaitUntilKept(ReadAhead& ahead, std::size_t bytes) {
  for (int i = 0; i < 5000 && ahead.KeptBytes() < bytes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(ahead.KeptBytes(), bytes);
}

// The files a folder's conversion reads come from memory once its folder was read ahead: all
// its regular files, or those the names find, letter case aside, except one too large.
TEST(FolderReadAhead, TheFilesOfAFolderReadAheadAreReadOnce) {
  for (const bool by_name : {false, true}) {
    TempDir dir;
    test::WriteBytes(dir / "N1A.TXT", "layers");
    test::WriteBytes(dir / "titl1.txt", "title");
    test::WriteBytes(dir / "N4.TXT", "values");
    test::WriteBytes(dir / "G72.TXT", std::string(kReadAheadFileAtMost + 1, 'x'));
    std::filesystem::create_directory(test::FsPath(dir / "sub"));
    Layers t;
    {
      ReadingAhead owned(t.listings, t.ahead,
                         by_name ? std::vector<std::string>{"n1a.txt", "TITL1.TXT", "G72.TXT"}
                                 : std::vector<std::string>{});
      FolderReadAhead& reader = owned.reader;
      reader.Request(dir.path());
      WaitUntilKept(t.ahead, by_name ? 11 : 17);
      ASSERT_TRUE(reader.Take(dir.path())) << by_name;
      EXPECT_EQ(ReadWholeFile(t.ahead, dir / "N1A.TXT"), "layers");
      EXPECT_EQ(ReadWholeFile(t.ahead, dir / "titl1.txt"), "title");
      EXPECT_EQ(ReadWholeFile(t.ahead, dir / "N4.TXT"), "values");
      EXPECT_EQ(ReadWholeFile(t.ahead, dir / "G72.TXT").size(), kReadAheadFileAtMost + 1);
      EXPECT_EQ(t.counting.Reads("N1A.TXT"), 1) << by_name;
      EXPECT_EQ(t.counting.Reads("titl1.txt"), 1) << by_name;
      EXPECT_EQ(t.counting.Reads("N4.TXT"), 1) << by_name;
      // Opened ahead to learn its size, then read by its conversion.
      EXPECT_EQ(t.counting.Reads("G72.TXT"), 2) << by_name;
      // A folder never asked for is not read ahead.
      EXPECT_FALSE(reader.Take(dir / "sub"));
    }
    EXPECT_EQ(t.ahead.KeptBytes(), 0u);
  }
}

// A folder changed after it was read ahead (an entry added, removed or renamed, which moves its
// stamp on) begins as without reading ahead: nothing read ahead stands for its files.
TEST(FolderReadAhead, AFolderChangedSinceItWasReadAheadIsReadAsItIsNow) {
  TempDir dir;
  test::WriteBytes(dir / "N1A.TXT", "layers");
  Layers t;
  ReadingAhead owned(t.listings, t.ahead, {});
  FolderReadAhead& reader = owned.reader;
  reader.Request(dir.path());
  WaitUntilKept(t.ahead, 6);
  test::WriteBytes(dir / "N1A.TXT.new", "new layers");
  // The folder's stamp moves on with the clock of the file system, which ticks coarsely.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::filesystem::rename(test::FsPath(dir / "N1A.TXT.new"), test::FsPath(dir / "N1A.TXT"));
  EXPECT_FALSE(reader.Take(dir.path()));
  EXPECT_EQ(t.ahead.KeptBytes(), 0u);
  t.listings.Forget(dir.path());
  EXPECT_EQ(ReadWholeFile(t.ahead, dir / "N1A.TXT"), "new layers");
}

// The real file system whose opens tell no stamp (InputFile::Stamp), counting them.
class OpensWithoutStamps final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    class Unstamped final : public ForwardingInputFile {
     public:
      using ForwardingInputFile::ForwardingInputFile;
      std::optional<FileStamp> Stamp() override { return std::nullopt; }
    };
    return std::make_unique<Unstamped>(inner().OpenRead(path));
  }
};

// A file whose open tells no stamp could not be told from a changed one later: it is not kept,
// and its conversion reads it from the file system.
TEST(FolderReadAhead, AFileWhoseOpenTellsNoStampIsNotKept) {
  TempDir dir;
  test::WriteBytes(dir / "N1A.TXT", "layers");
  test::CountingReads counting(SystemFileSystem());
  OpensWithoutStamps unstamped(counting);
  FolderListingCache listings(unstamped);
  listings.Enable(true);
  ReadAhead ahead(listings);
  ReadingAhead owned(listings, ahead, {});
  FolderReadAhead& reader = owned.reader;
  reader.Request(dir.path());
  for (int i = 0; i < 5000 && counting.Reads("N1A.TXT") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(reader.Take(dir.path()));
  EXPECT_EQ(ahead.KeptBytes(), 0u);
  EXPECT_EQ(ReadWholeFile(ahead, dir / "N1A.TXT"), "layers");
  EXPECT_EQ(counting.Reads("N1A.TXT"), 2);
}

}  // namespace
}  // namespace v4
