#include "state/reference_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/forwarding_file_system.hpp"
#include "state/conversion_state.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The real file system, counting the files opened for reading by their names; `stamps` off
// makes it a file system that tells no stamp. `during_read`, when set, runs once, while the
// next file is read: the read gives the bytes the file had before. Both are set before the
// reads they concern begin.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  CountingFileSystem() : ForwardingFileSystem(SystemFileSystem()) {}

  std::optional<FileStamp> StampOf(const std::string& path) override {
    return stamps ? inner().StampOf(path) : std::nullopt;
  }
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    std::unique_ptr<InputFile> file = inner().OpenRead(path);
    std::function<void(const std::string&)> hook;
    {
      // One read takes the hook, whichever thread makes it.
      std::lock_guard lock(mutex_);
      ++reads_[SplitPath(path).name];
      hook = std::exchange(during_read, nullptr);
    }
    if (!hook) return file;
    std::string bytes = ReadRest(*file);
    file.reset();
    hook(path);
    return InputFromBytes(std::move(bytes));
  }
  int Reads(const std::string& name) {
    std::lock_guard lock(mutex_);
    return reads_[name];
  }

  bool stamps = true;
  std::function<void(const std::string&)> during_read;

 private:
  std::mutex mutex_;
  std::map<std::string, int> reads_;
};

// A folder with code lists and a context over it, as the steps of one data set have it.
struct Lists {
  Lists() : context(files) {
    context.newPatternDir = dir / "";
    context.settingsDir = dir.path();
  }
  std::string Path(const std::string& name) const { return dir / name; }
  void Write(const std::string& name, const std::string& text) const {
    test::WriteCp932(Path(name), text);
  }
  // The name of code 1 in the list, as a step looks it up.
  std::string NameOfCode1(const std::string& name, DataSetContext* other = nullptr) {
    CodeList list = (other ? *other : context).ReferenceList(context.NewPatternFile(name));
    const std::u16string* found = list.FirstMatch(1);
    return found ? test::Utf8(*found) : "-";
  }

  TempDir dir;
  CountingFileSystem files;
  DataSetContext context;
};

// Sets the modification time of a file, as another program's write would move it on.
void SetModified(const std::string& path, fs::file_time_type when) {
  fs::last_write_time(test::FsPath(path), when);
}
fs::file_time_type Modified(const std::string& path) {
  return fs::last_write_time(test::FsPath(path));
}

TEST(ReferenceFiles, AListIsReadOnceForTheWholeRunWhileItStaysTheSame) {
  Lists t;
  t.Write("L4.txt", "1,砂\n2,礫\n");
  DataSetContext copy = t.context;  // a data set of a parallel run
  for (int data_set = 0; data_set < 3; ++data_set) {
    EXPECT_EQ(t.NameOfCode1("L4.txt"), "砂");
    EXPECT_EQ(t.NameOfCode1("L4.txt", &copy), "砂");
  }
  EXPECT_EQ(t.files.Reads("L4.txt"), 1);
  // Another layout is another content of the same file.
  CodeList names_only =
      t.context.ReferenceList(t.context.NewPatternFile("L4.txt"), {.code = ListCode::kNone});
  EXPECT_EQ(names_only.Names().size(), 2u);
  EXPECT_EQ(t.files.Reads("L4.txt"), 2);
}

TEST(ReferenceFiles, AListChangedBetweenTwoDataSetsIsReadAgain) {
  struct Case {
    const char* why;
    std::function<void(Lists&)> change;  // "1,砂" becomes "1,泥"
  } cases[] = {
      {"same size, new content, a new modification time",
       [](Lists& t) {
         const fs::file_time_type before = Modified(t.Path("L4.txt"));
         t.Write("L4.txt", "1,泥\n2,礫\n");
         SetModified(t.Path("L4.txt"), before + std::chrono::seconds(2));
       }},
      {"same size, new content, the modification time set back: the change time tells",
       [](Lists& t) {
         const fs::file_time_type before = Modified(t.Path("L4.txt"));
         // The change time moves on with the clock of the file system, which ticks coarsely.
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         t.Write("L4.txt", "1,泥\n2,礫\n");
         SetModified(t.Path("L4.txt"), before);
       }},
      {"replaced by a rename, same size and modification time",
       [](Lists& t) {
         t.Write("L4.new", "1,泥\n2,礫\n");
         SetModified(t.Path("L4.new"), Modified(t.Path("L4.txt")));
         fs::rename(test::FsPath(t.Path("L4.new")), test::FsPath(t.Path("L4.txt")));
       }},
      {"a record appended", [](Lists& t) { t.Write("L4.txt", "2,礫\n1,泥\n1,砂\n"); }},
      {"replaced by a file of another spelling",
       [](Lists& t) {
         fs::remove(test::FsPath(t.Path("L4.txt")));
         t.Write("l4.TXT", "1,泥\n2,礫\n");
       }},
  };
  for (const Case& c : cases) {
    Lists t;
    t.Write("L4.txt", "1,砂\n2,礫\n");
    EXPECT_EQ(t.NameOfCode1("L4.txt"), "砂") << c.why;
    c.change(t);
    EXPECT_EQ(t.NameOfCode1("L4.txt"), "泥") << c.why;
    EXPECT_EQ(t.NameOfCode1("L4.txt"), "泥") << c.why;
    EXPECT_EQ(t.files.Reads("L4.txt") + t.files.Reads("l4.TXT"), 2) << c.why;
  }
}

// Once the run begins rounds (one per data set), a list is compared with its stamp once per
// round: a change of someone else's shows from the next round on, one of the run's own at once.
TEST(ReferenceFiles, InARoundAListIsComparedOnce) {
  Lists t;
  t.Write("L4.txt", "1,砂\n2,礫\n");
  t.context.references->NextRound();
  EXPECT_EQ(t.NameOfCode1("L4.txt"), "砂");
  t.Write("L4.txt", "2,礫\n1,泥\n");
  EXPECT_EQ(t.NameOfCode1("L4.txt"), "砂");
  t.context.references->NextRound();
  EXPECT_EQ(t.NameOfCode1("L4.txt"), "泥");
  t.Write("L4.txt", "1,土\n");
  t.context.references->Forget(t.Path("L4.txt"));
  EXPECT_EQ(t.NameOfCode1("L4.txt"), "土");
  EXPECT_EQ(t.files.Reads("L4.txt"), 3);
}

TEST(ReferenceFiles, WithoutStampsEveryLookupReadsTheListAsBefore) {
  Lists t;
  t.files.stamps = false;
  t.Write("L4.txt", "1,砂\n");
  EXPECT_EQ(t.NameOfCode1("L4.txt"), "砂");
  EXPECT_EQ(t.NameOfCode1("L4.txt"), "砂");
  EXPECT_EQ(t.files.Reads("L4.txt"), 2);
}

TEST(ReferenceFiles, WhatWasReadWhileTheListChangedIsNotTakenForTheNewList) {
  Lists t;
  t.Write("L4.txt", "1,砂\n");
  // Replaced by a rename while it is read: the read gives the old records.
  t.files.during_read = [&](const std::string&) {
    t.Write("L4.new", "1,泥\n");
    fs::rename(test::FsPath(t.Path("L4.new")), test::FsPath(t.Path("L4.txt")));
  };
  EXPECT_EQ(t.NameOfCode1("L4.txt"), "砂");
  EXPECT_EQ(t.NameOfCode1("L4.txt"), "泥");
  EXPECT_EQ(t.NameOfCode1("L4.txt"), "泥");
  EXPECT_EQ(t.files.Reads("L4.txt"), 2);
}

TEST(ReferenceFiles, ALookupFailsWhereAndAsItFailsWithoutTheHolder) {
  Lists t;
  t.Write("L8.txt", "1,砂\n1E999,礫\n");
  auto lookup = [&](const std::string& name, CodeListCache* cache) {
    return test::FailureMessage([&] {
      CodeList list(t.files, t.context.NewPatternFile(name), {}, cache);
      EXPECT_EQ(list.FirstMatch(0), nullptr);  // no code to look up: nothing is read yet
      list.FirstMatch(1);
    });
  };
  for (const char* name : {"L8.txt", "l10.txt"}) {
    const std::string without = lookup(name, nullptr);
    EXPECT_NE(without, "") << name;
    // Every time again: a list that failed is not held.
    EXPECT_EQ(lookup(name, t.context.references.get()), without) << name;
    EXPECT_EQ(lookup(name, t.context.references.get()), without) << name;
  }
  EXPECT_EQ(t.files.Reads("L8.txt"), 3);
}

TEST(ReferenceFiles, ThePatternDirSettingIsReadAgainOnlyWhenItChanged) {
  Lists t;
  // The value is "/a/" in the system's own form.
  auto named = [](const std::string& value) { return value.size() == 3 ? value.substr(1, 1) : ""; };
  t.Write("Patdat.ini", "[PATDAT]\n/a/\n");
  EXPECT_EQ(named(ReadOldPatternDir(t.context)), "a");
  DataSetContext copy = t.context;
  EXPECT_EQ(named(ReadOldPatternDir(copy)), "a");
  EXPECT_EQ(t.files.Reads("Patdat.ini"), 1);
  const fs::file_time_type before = Modified(t.Path("Patdat.ini"));
  t.Write("Patdat.ini", "[PATDAT]\n/b/\n");
  SetModified(t.Path("Patdat.ini"), before + std::chrono::seconds(2));
  EXPECT_EQ(named(ReadOldPatternDir(copy)), "b");
  EXPECT_EQ(t.files.Reads("Patdat.ini"), 2);
  // An absent one is left behind empty and means no setting, every time.
  fs::remove(test::FsPath(t.Path("Patdat.ini")));
  EXPECT_EQ(ReadOldPatternDir(copy), "");
  EXPECT_TRUE(test::Exists(t.Path("Patdat.ini")));
  EXPECT_EQ(ReadOldPatternDir(copy), "");
}

TEST(ReferenceFiles, ThreadsLookListsUpAtOnceWhileAnotherListIsRewritten) {
  Lists t;
  t.Write("L4.txt", "1,砂\n");
  t.Write("L13.txt", "1,礫\n");
  t.Write("L1.txt", "1,零\n");
  std::vector<std::string> wrong;
  std::mutex wrong_mutex;
  std::vector<std::thread> threads;
  for (int k = 0; k < 6; ++k) {
    threads.emplace_back([&, copy = t.context]() mutable {
      for (int i = 0; i < 100; ++i) {
        for (auto [list, name] : {std::pair{"L4.txt", "砂"}, std::pair{"L13.txt", "礫"}}) {
          std::string found = t.NameOfCode1(list, &copy);
          if (found != name) {
            std::lock_guard lock(wrong_mutex);
            wrong.push_back(found);
          }
        }
      }
    });
  }
  // The lane's list grows meanwhile; each of its lookups sees it as it stands.
  std::string text = "1,零\n";
  for (int i = 2; i < 60; ++i) {
    text += std::to_string(i) + ",x\n";
    test::WriteCp932(t.Path("L1.txt.new"), text);
    fs::rename(test::FsPath(t.Path("L1.txt.new")), test::FsPath(t.Path("L1.txt")));
    CodeList list = t.context.ReferenceList(t.context.NewPatternFile("L1.txt"));
    EXPECT_NE(list.FirstMatch(i), nullptr) << i;
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<std::string>{});
  // Once, or once by each thread that met it before any had read it.
  EXPECT_LE(t.files.Reads("L4.txt"), 6);
}

}  // namespace
}  // namespace v4
