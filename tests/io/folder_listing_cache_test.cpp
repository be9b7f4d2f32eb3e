#include "io/folder_listing_cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

// Counts the listings and the stamps that reach the real file system.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::vector<DirectoryEntry> List(const std::string& directory) override {
    ++lists;
    return ForwardingFileSystem::List(directory);
  }
  std::optional<FileStamp> StampOf(const std::string& path) override {
    ++stamps;
    return ForwardingFileSystem::StampOf(path);
  }
  std::atomic<int> lists = 0;
  std::atomic<int> stamps = 0;
};

// A change someone else makes shows in the folder's stamp once the clock has moved on; the
// test moves the folder's modification time to a time of its own instead of waiting.
void MoveClockOn(const std::string& directory) {
  static long tick = 0;
  timespec times[2] = {{UTIME_OMIT, UTIME_OMIT}, {1000000000 + ++tick, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, directory.c_str(), times, 0), 0);
}

// Compares what the cached and the uncached file system answer about `directory`.
void ExpectSameAnswers(FileSystem& cached, const std::string& directory, const std::string& what) {
  FileSystem& real = SystemFileSystem();
  const std::vector<DirectoryEntry> expected = real.List(directory);
  const std::vector<DirectoryEntry> actual = cached.List(directory);
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].name, expected[i].name) << what;
    EXPECT_EQ(actual[i].kind, expected[i].kind) << what << ": " << actual[i].name;
  }
  for (const char* name : {"a.txt", "A.TXT", "b.txt", "B.txt", "c.TXT", "d", "sub"}) {
    const std::string path = JoinPath(directory, name);
    EXPECT_EQ(FindFile(cached, path), FindFile(real, path)) << what << ": " << name;
    EXPECT_EQ(WritePath(cached, path), WritePath(real, path)) << what << ": " << name;
    EXPECT_EQ(FileSizeOf(cached, path), FileSizeOf(real, path)) << what << ": " << name;
  }
}

TEST(FolderListingCache, AnswersAsTheFolderDoesThroughOwnAndOutsideChanges) {
  TempDir root;
  const std::string dir = root / "set";
  const std::string other = root / "other";
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(other);
  FolderListingCache cache(SystemFileSystem());
  cache.Enable(true);
  auto write = [&](const std::string& path) {
    cache.OpenWrite(path, WriteMode::kTruncate)->Close();
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"an empty folder", [] {}},
      {"own create", [&] { write(dir + "/b.txt"); }},
      {"own create in another case", [&] { write(dir + "/B.txt"); }},
      {"own truncation of a listed file", [&] { write(dir + "/b.txt"); }},
      {"own append creating a file",
       [&] { cache.OpenWrite(dir + "/c.TXT", WriteMode::kAppend)->Close(); }},
      {"own open keeping no bytes, creating a file",
       [&] { cache.OpenWriteKeeping(dir + "/e.txt", 0)->Close(); }},
      {"own rename within the folder", [&] { cache.Rename(dir + "/B.txt", dir + "/A.TXT"); }},
      {"own rename over an existing file", [&] { cache.Rename(dir + "/c.TXT", dir + "/b.txt"); }},
      {"own rename into another folder", [&] { cache.Rename(dir + "/b.txt", other + "/b.txt"); }},
      {"own rename from another folder", [&] { cache.Rename(other + "/b.txt", dir + "/a.txt"); }},
      {"own delete", [&] { cache.Remove(dir + "/A.TXT"); }},
      {"own delete of an absent name", [&] { cache.Remove(dir + "/d"); }},
      {"a failed rename",
       [&] { EXPECT_THROW(cache.Rename(dir + "/none", dir + "/d"), ConversionError); }},
      {"own folder created", [&] { cache.CreateDirectories(dir + "/sub"); }},
      {"a file created behind the run's back",
       [&] {
         test::WriteBytes(dir + "/A.TXT", "xyz");
         MoveClockOn(dir);
       }},
      {"a file deleted behind the run's back",
       [&] {
         std::filesystem::remove(dir + "/a.txt");
         MoveClockOn(dir);
       }},
      {"a file renamed behind the run's back",
       [&] {
         std::filesystem::rename(dir + "/A.TXT", dir + "/c.TXT");
         MoveClockOn(dir);
       }},
      {"own create after an outside change", [&] { write(dir + "/d"); }},
      // Another folder under the same name is another folder, whatever the clock says.
      {"the folder replaced behind the run's back",
       [&] {
         std::filesystem::rename(dir, root / "old-set");
         std::filesystem::create_directories(dir);
         test::WriteBytes(dir + "/B.txt", "new folder");
       }},
      {"the folder removed behind the run's back", [&] { std::filesystem::remove_all(dir); }},
      {"the folder back again",
       [&] {
         std::filesystem::create_directories(dir);
         test::WriteBytes(dir + "/a.txt", "");
       }},
  };
  for (const Step& step : steps) {
    step.change();
    ExpectSameAnswers(cache, dir, step.what);
    ExpectSameAnswers(cache, other, step.what);
  }
}

// The folders of the random mixes, each under several spellings of its path that name it.
struct SpelledFolder {
  std::string path;
  std::vector<std::string> spellings;
};

std::vector<SpelledFolder> SpelledFolders(const TempDir& root) {
  std::vector<SpelledFolder> folders;
  for (const char* name : {"set", "set2", "other", "x"}) {
    const std::string path = root / name;
    std::filesystem::create_directories(path);
    folders.push_back({path, {path, root.path() + "//" + name, path + "/."}});
  }
  return folders;
}

// Long random mixes of own and outside changes in several folders, each named by several
// spellings (which the cache keeps apart), with renames between the folders. With
// `rounds_and_pins` the run begins rounds and pins folders under one spelling or another, and
// someone else changes a folder only between rounds while nothing is pinned, as a run sees such
// changes from the next data set on.
void ExpectSameAnswersThroughRandomChanges(bool rounds_and_pins) {
  TempDir root;
  const std::vector<SpelledFolder> folders = SpelledFolders(root);
  FolderListingCache cache(SystemFileSystem());
  cache.Enable(true);
  if (rounds_and_pins) cache.NextRound();
  const std::vector<std::string> names = {"a.txt", "A.TXT", "b.txt", "B.txt", "c.TXT", "d"};
  std::mt19937 random(11);
  auto pick = [&](const auto& from) { return from[random() % std::size(from)]; };
  auto pick_spelling = [&] { return pick(pick(folders).spellings); };
  std::vector<std::unique_ptr<PinnedFolder>> pins;
  for (int i = 0; i < 400; ++i) {
    const SpelledFolder& folder = pick(folders);
    const std::string path = JoinPath(pick(folder.spellings), pick(names));
    // Mostly within the folder, sometimes into another.
    const std::string path2 =
        JoinPath(random() % 4 ? pick(folder.spellings) : pick_spelling(), pick(names));
    const bool exists = std::filesystem::exists(path);
    const bool outside = !rounds_and_pins || (pins.empty() && random() % 3 == 0);
    switch (random() % 7) {
      case 0:
        cache.OpenWrite(path, random() % 2 ? WriteMode::kAppend : WriteMode::kTruncate)->Close();
        break;
      case 1:
        if (exists) cache.Rename(path, path2);
        break;
      case 2:
        cache.Remove(path);
        break;
      case 3:
        if (outside) {
          test::WriteBytes(path, "outside");
          MoveClockOn(folder.path);
          if (rounds_and_pins) cache.NextRound();
        }
        break;
      case 4:
        if (outside && exists) {
          std::filesystem::remove(path);
          MoveClockOn(folder.path);
          if (rounds_and_pins) cache.NextRound();
        }
        break;
      case 5:
        if (!rounds_and_pins) break;
        if (pins.size() < 3 && random() % 2) {
          pins.push_back(std::make_unique<PinnedFolder>(&cache, pick(folder.spellings)));
        } else if (!pins.empty()) {
          pins.erase(pins.begin() + static_cast<long>(random() % pins.size()));
        }
        break;
      default:
        if (random() % 8 == 0) cache.Forget(pick(folder.spellings));
        if (rounds_and_pins && random() % 4 == 0) cache.NextRound();
        break;
    }
    for (const SpelledFolder& each : folders) {
      ExpectSameAnswers(cache, pick(each.spellings), "step " + std::to_string(i));
    }
    if (testing::Test::HasFailure()) break;
  }
}

TEST(FolderListingCache, RandomChangesGiveTheSameAnswersAsListingEachTime) {
  ExpectSameAnswersThroughRandomChanges(false);
}

TEST(FolderListingCache, RandomChangesInRoundsAndPinnedFoldersGiveTheSameAnswers) {
  ExpectSameAnswersThroughRandomChanges(true);
}

// A folder used under two spellings of its path, one of which is taken as current without
// comparing stamps (in a round, or pinned): a change of the run's own through either spelling
// shows through the other at once, whichever spelling was used first.
TEST(FolderListingCache, AChangeThroughOneSpellingShowsThroughAnotherTakenAsCurrent) {
  enum class Trust { kRound, kLookerPinned, kChangerPinned, kBothPinned };
  // A create (no `from`), a delete (no `to`) or a rename, in the folder ("in/") or the other
  // folder ("other/").
  const struct Change {
    const char* what;
    const char* from;
    const char* to;
  } changes[] = {
      {"create", nullptr, "in/c.TXT"},
      {"delete", "in/a.txt", nullptr},
      {"rename within", "in/a.txt", "in/B.txt"},
      {"rename in from another folder", "other/d", "in/e.txt"},
      // Under the other spelling of the same folder: a rename of the file onto itself.
      {"rename out into another folder", "in/b.txt", "other/b.txt"},
  };
  for (Trust trust :
       {Trust::kRound, Trust::kLookerPinned, Trust::kChangerPinned, Trust::kBothPinned}) {
    for (const Change& change : changes) {
      for (bool looker_first : {true, false}) {
        for (bool rename_between_spellings : {false, true}) {
          TempDir root;
          const std::string looker = root / "set";
          const std::string changer = root.path() + "//set/.";
          const std::string other = root / "other";
          std::filesystem::create_directories(looker);
          std::filesystem::create_directories(other);
          test::WriteBytes(looker + "/a.txt", "a");
          test::WriteBytes(looker + "/b.txt", "b");
          test::WriteBytes(looker + "/d", "d");
          test::WriteBytes(other + "/d", "d");
          const std::string what = std::string(change.what) + " (trust " +
                                   std::to_string(static_cast<int>(trust)) +
                                   (looker_first ? ", looker first" : ", changer first") +
                                   (rename_between_spellings ? ", other spelling)" : ")");
          FolderListingCache cache(SystemFileSystem());
          cache.Enable(true);
          cache.NextRound();
          std::optional<PinnedFolder> looker_pin;
          std::optional<PinnedFolder> changer_pin;
          if (trust == Trust::kLookerPinned || trust == Trust::kBothPinned) {
            looker_pin.emplace(&cache, looker);
          }
          if (trust == Trust::kChangerPinned || trust == Trust::kBothPinned) {
            changer_pin.emplace(&cache, changer);
          }
          ExpectSameAnswers(cache, looker_first ? looker : changer, what + ": before");
          ExpectSameAnswers(cache, looker_first ? changer : looker, what + ": before");
          // The other folder, as the moves' other end, may be named by the looker's spelling.
          auto place = [&](std::string_view where) {
            const std::string_view name = where.substr(where.find('/') + 1);
            const std::string& folder = where.starts_with("in/")   ? changer
                                        : rename_between_spellings ? looker
                                                                   : other;
            return JoinPath(folder, std::string(name));
          };
          if (change.from == nullptr) {
            cache.OpenWrite(place(change.to), WriteMode::kTruncate)->Close();
          } else if (change.to == nullptr) {
            cache.Remove(place(change.from));
          } else {
            cache.Rename(place(change.from), place(change.to));
          }
          ExpectSameAnswers(cache, looker, what + ": looker");
          ExpectSameAnswers(cache, changer, what + ": changer");
          ExpectSameAnswers(cache, other, what + ": other folder");
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// Forgetting a folder under one spelling drops its listing kept under another; a listing that
// goes (evicted among many folders, or dropped as folders are created) lets another spelling of
// its folder keep one, so that spelling is listed once and not at every use.
TEST(FolderListingCache, AListingThatGoesLetsAnotherSpellingKeepTheFolder) {
  TempDir root;
  const std::string dir = root / "set";
  const std::string alias = root.path() + "//set";
  std::filesystem::create_directories(dir);
  test::WriteBytes(dir + "/a.txt", "a");
  CountingFileSystem counting(SystemFileSystem());
  FolderListingCache cache(counting);
  cache.Enable(true);
  auto lists_of = [&](const std::string& spelling) {
    const int before = counting.lists;
    EXPECT_EQ(FindFile(cache, spelling + "/A.TXT"), spelling + "/a.txt");
    EXPECT_EQ(FindFile(cache, spelling + "/A.TXT"), spelling + "/a.txt");
    return counting.lists - before;
  };
  EXPECT_EQ(lists_of(dir), 1);
  cache.Forget(alias);
  EXPECT_EQ(lists_of(dir), 1);
  for (int i = 0; i < 200; ++i) {
    const std::string many = root / ("many" + std::to_string(i));
    std::filesystem::create_directories(many);
    cache.List(many);
  }
  EXPECT_EQ(lists_of(alias), 1);
  cache.CreateDirectories(root / "new");
  EXPECT_EQ(lists_of(dir), 1);
  ExpectSameAnswers(cache, dir, "after many folders");
  ExpectSameAnswers(cache, alias, "after many folders");
}

TEST(FolderListingCache, ListsAFolderOnceWhileOnlyTheRunChangesIt) {
  TempDir dir;
  test::WriteBytes(dir / "N1A.TXT", "  1,   1.00\r\n");
  CountingFileSystem counting(SystemFileSystem());
  FolderListingCache cache(counting);
  cache.Enable(true);
  for (const char* name : {"X1.txt.partial", "X4.txt", "X3.txt", "R30.txt"}) {
    EXPECT_TRUE(FindFile(cache, dir / "n1a.txt"));
    cache.OpenWrite(WritePath(cache, dir / name), WriteMode::kTruncate)->Close();
  }
  cache.Rename(dir / "X1.txt.partial", WritePath(cache, dir / "X1.txt"));
  EXPECT_EQ(FindFile(cache, dir / "x1.TXT"), dir / "X1.txt");
  EXPECT_EQ(counting.lists, 1);
  cache.Forget(dir.path());
  EXPECT_TRUE(FindFile(cache, dir / "x4.txt"));
  EXPECT_EQ(counting.lists, 2);
  // Outside a run nothing is kept.
  cache.Enable(false);
  FindFile(cache, dir / "x4.txt");
  FindFile(cache, dir / "x4.txt");
  EXPECT_EQ(counting.lists, 4);
}

// A held folder is listed and stamped once, answers as the folder does through the run's own
// changes, and is listed anew after the hold when it was changed during it; one that was only
// read during the hold keeps its listing and stamp.
TEST(FolderListingCache, AHeldFolderIsStampedOnceAndListedAnewAfterItsChanges) {
  TempDir dir;
  test::WriteBytes(dir / "a.txt", "a");
  test::WriteBytes(dir / "d", "d");
  CountingFileSystem counting(SystemFileSystem());
  FolderListingCache cache(counting);
  cache.Enable(true);
  {
    PinnedFolder held(&cache, dir.path());
    EXPECT_EQ(FindFile(cache, dir / "A.TXT"), dir / "a.txt");
    EXPECT_EQ(counting.lists, 1);
    EXPECT_EQ(counting.stamps, 1);
    // A change that fails drops the listing, which is then taken anew, hold or not.
    EXPECT_THROW(cache.Rename(dir / "none", dir / "f.txt"), ConversionError);
    EXPECT_EQ(FindFile(cache, dir / "A.TXT"), dir / "a.txt");
    EXPECT_EQ(counting.lists, 2);
    EXPECT_EQ(counting.stamps, 2);
    cache.OpenWrite(WritePath(cache, dir / "b.txt"), WriteMode::kTruncate)->Close();
    cache.OpenWrite(WritePath(cache, dir / "c.TXT"), WriteMode::kAppend)->Close();
    cache.Rename(dir / "b.txt", WritePath(cache, dir / "e.txt"));
    RemoveFile(cache, dir / "D");
    ExpectSameAnswers(cache, dir.path(), "while held");
    EXPECT_EQ(counting.lists, 2);
    EXPECT_EQ(counting.stamps, 2);
  }
  ExpectSameAnswers(cache, dir.path(), "after the hold");
  EXPECT_EQ(counting.lists, 3);
  {
    PinnedFolder held(&cache, dir.path());
    EXPECT_TRUE(FindFile(cache, dir / "E.txt"));
  }
  EXPECT_TRUE(FindFile(cache, dir / "c.txt"));
  EXPECT_EQ(counting.lists, 3);
  // Without a cache a hold does nothing.
  PinnedFolder nothing(nullptr, dir.path());
}

// Once the run begins rounds, a folder that is only looked at is compared with its stamp once
// per round: someone else's change shows from the next round on. A change of the run's own
// compares first, so one of someone else's made before it is not hidden by the stamp taken
// after it.
TEST(FolderListingCache, InARoundAFolderIsComparedOnceAndBeforeEachOwnChange) {
  TempDir dir;
  test::WriteBytes(dir / "a.txt", "a");
  CountingFileSystem counting(SystemFileSystem());
  FolderListingCache cache(counting);
  cache.Enable(true);
  cache.NextRound();
  EXPECT_TRUE(FindFile(cache, dir / "A.TXT"));
  EXPECT_TRUE(FindFile(cache, dir / "a.txt"));
  EXPECT_EQ(counting.stamps, 1);
  test::WriteBytes(dir / "b.txt", "b");
  MoveClockOn(dir.path());
  EXPECT_FALSE(FindFile(cache, dir / "b.txt"));
  cache.NextRound();
  EXPECT_EQ(FindFile(cache, dir / "B.TXT"), dir / "b.txt");
  EXPECT_EQ(counting.lists, 2);
  EXPECT_EQ(counting.stamps, 2);

  test::WriteBytes(dir / "c.txt", "c");
  MoveClockOn(dir.path());
  cache.OpenWrite(WritePath(cache, dir / "e.txt"), WriteMode::kTruncate)->Close();
  ExpectSameAnswers(cache, dir.path(), "after a change of the run's own in the round");
  cache.NextRound();
  EXPECT_EQ(FindFile(cache, dir / "C.txt"), dir / "c.txt");
  ExpectSameAnswers(cache, dir.path(), "in the next round");
}

// Holds the first listing of a folder, once read, until let go, so that another thread can
// change the folder meanwhile.
class HeldListing final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::vector<DirectoryEntry> List(const std::string& directory) override {
    std::vector<DirectoryEntry> entries = ForwardingFileSystem::List(directory);
    std::unique_lock lock(mutex_);
    if (!armed_) return entries;
    armed_ = false;
    read_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return let_go_; });
    return entries;
  }
  void Arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
  }
  void WaitUntilRead() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return read_; });
  }
  void LetGo() {
    std::lock_guard lock(mutex_);
    let_go_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool read_ = false;
  bool let_go_ = false;
};

// A thread lists a folder while another creates a file in it, through the same spelling of its
// path or another: the listing read before the create is not taken as current for the round,
// so the thread that created the file finds it.
TEST(FolderListingCache, AListingReadWhileTheRunChangesTheFolderIsNotTrusted) {
  for (bool other_spelling : {false, true}) {
    TempDir root;
    const std::string dir = root / "set";
    const std::string changed = other_spelling ? root.path() + "//set" : dir;
    std::filesystem::create_directories(dir);
    test::WriteBytes(dir + "/a.txt", "a");
    HeldListing held(SystemFileSystem());
    FolderListingCache cache(held);
    cache.Enable(true);
    cache.NextRound();
    held.Arm();
    std::thread lister([&] { cache.List(dir); });
    held.WaitUntilRead();
    cache.OpenWrite(changed + "/B.txt", WriteMode::kTruncate)->Close();
    held.LetGo();
    lister.join();
    EXPECT_EQ(FindFile(cache, changed + "/b.TXT"), changed + "/B.txt") << other_spelling;
    ExpectSameAnswers(cache, dir, "after the listing");
  }
}

// With several jobs, threads change folders of their own and list a folder that one of them
// changes, all at once: each thread's own folder still answers as the folder does after every
// change of the thread's, and the shared folder does once all are done.
TEST(FolderListingCache, ThreadsChangingFoldersOfTheirOwnAtOnce) {
  TempDir root;
  const std::string shared = root / "shared";
  const std::string shared_spellings[] = {shared, root.path() + "//shared", shared + "/."};
  std::filesystem::create_directories(shared);
  FolderListingCache cache(SystemFileSystem());
  cache.Enable(true);
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string own = root / ("set" + std::to_string(t));
      std::filesystem::create_directories(own);
      const std::vector<std::string> names = {"a.txt", "A.TXT", "b.txt", "c.TXT"};
      std::mt19937 random(static_cast<unsigned>(t + 1));
      for (int i = 0; i < 200; ++i) {
        const std::string path = JoinPath(own, names[random() % names.size()]);
        const std::string path2 = JoinPath(own, names[random() % names.size()]);
        switch (random() % 4) {
          case 0:
            cache.OpenWrite(path, WriteMode::kTruncate)->Close();
            break;
          case 1:
            if (std::filesystem::exists(path)) cache.Rename(path, path2);
            break;
          case 2:
            cache.Remove(path);
            break;
          default:
            break;
        }
        // The shared folder: thread 0 changes it, the others look names up in it, some under
        // other spellings of its path.
        const std::string in_shared = JoinPath(shared, names[random() % names.size()]);
        if (t == 0) {
          cache.OpenWrite(in_shared, WriteMode::kAppend)->Close();
          if (random() % 3 == 0) cache.Remove(in_shared);
        } else {
          FindFile(cache, JoinPath(shared_spellings[t % 3], SplitPath(in_shared).name));
        }
        for (const std::string& name : names) {
          const std::string probe = JoinPath(own, name);
          if (FindFile(cache, probe) != FindFile(SystemFileSystem(), probe)) ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  for (const std::string& spelling : shared_spellings) {
    ExpectSameAnswers(cache, spelling, "after the threads");
  }
}

}  // namespace
}  // namespace v4
