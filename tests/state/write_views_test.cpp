#include "state/write_views.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "io/errors.hpp"
#include "io/forwarding_file_system.hpp"
#include "state/conversion_state.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

// A step's context gives it no way to change a file but its write views: what it reads through
// cannot write.
template <typename Context>
concept WritesThroughItsReader = requires(Context& context) {
  context.fs.OpenWrite(std::string(), WriteMode::kTruncate);
};
static_assert(!WritesThroughItsReader<DataSetContext>);
static_assert(!WritesThroughItsReader<ConversionState>);

// The real file system, keeping the changes the views tell it.
class NotingFileSystem final : public ForwardingFileSystem {
 public:
  NotingFileSystem() : ForwardingFileSystem(SystemFileSystem()) {}
  void NoteChange(const FileChange& change) override {
    std::lock_guard lock(mutex_);
    changes.push_back(change);
  }
  std::vector<FileChange> changes;

 private:
  std::mutex mutex_;
};

struct Folders {
  TempDir dir;
  Folders() {
    for (const char* name : {"set", "set/sub", "other", "new", "old", "settings"}) {
      std::filesystem::create_directories(dir / name);
    }
    test::WriteBytes(dir / "set/in.txt", "x");
    test::WriteBytes(dir / "other/in.txt", "x");
    test::WriteBytes(dir / "new/in.txt", "x");
  }
  void Fill(DataSetContext& context, std::size_t index) const {
    context.dataSetDir = dir / "set";
    context.dataSetIndex = index;
    context.newPatternDir = dir / "new/";
    context.oldPatternDir = dir / "old/";
    context.settingsDir = dir / "settings";
  }
};

// Each view changes files directly in its own folders and refuses, naming the file, every
// change elsewhere — a neighbouring folder, one below its own, the other view's — before it
// changes anything.
TEST(WriteViews, ChangeOnlyTheirOwnFoldersAndRefuseTheRestNamingTheFile) {
  enum class View { kDataSet, kShared };
  enum class Operation { kWrite, kKeeping, kRenameTo, kRenameFrom, kRemove, kSyncDirectory };
  struct Case {
    View view;
    Operation operation;
    const char* path;  // for a rename the other end is "in.txt" of the view's first folder
    bool allowed;
  } cases[] = {
      {View::kDataSet, Operation::kWrite, "set/X1.txt", true},
      {View::kDataSet, Operation::kKeeping, "set/in.txt", true},
      {View::kDataSet, Operation::kRenameTo, "set/X3.txt", true},
      {View::kDataSet, Operation::kRemove, "set/in.txt", true},
      {View::kDataSet, Operation::kSyncDirectory, "set", true},
      {View::kDataSet, Operation::kWrite, "other/X1.txt", false},
      {View::kDataSet, Operation::kWrite, "set/sub/X1.txt", false},
      {View::kDataSet, Operation::kWrite, "new/KISHITU.TXT", false},
      {View::kDataSet, Operation::kRenameTo, "other/X3.txt", false},
      {View::kDataSet, Operation::kRenameFrom, "other/in.txt", false},
      {View::kDataSet, Operation::kRemove, "other/in.txt", false},
      {View::kDataSet, Operation::kSyncDirectory, "other", false},
      {View::kShared, Operation::kWrite, "new/L1.txt", true},
      {View::kShared, Operation::kWrite, "old/L1.txt", true},
      {View::kShared, Operation::kWrite, "settings/Patdat.ini", true},
      {View::kShared, Operation::kKeeping, "new/in.txt", true},
      {View::kShared, Operation::kRemove, "new/in.txt", true},
      {View::kShared, Operation::kWrite, "set/X1.txt", false},
      {View::kShared, Operation::kRemove, "set/in.txt", false},
      {View::kShared, Operation::kRenameTo, "set/X1.txt", false},
  };
  for (const Case& c : cases) {
    Folders folders;
    DataSetContext context(SystemFileSystem());
    folders.Fill(context, 4);
    FileSystem& view = c.view == View::kDataSet ? static_cast<FileSystem&>(context.dataSetFiles)
                                                : static_cast<FileSystem&>(context.sharedFiles);
    const std::string own = folders.dir / (c.view == View::kDataSet ? "set/in.txt" : "new/in.txt");
    const std::string path = folders.dir / c.path;
    SCOPED_TRACE(c.path);
    std::function<void()> change;
    switch (c.operation) {
      case Operation::kWrite:
        change = [&] { view.OpenWrite(path, WriteMode::kTruncate)->Close(); };
        break;
      case Operation::kKeeping:
        change = [&] { view.OpenWriteKeeping(path, 1)->Close(); };
        break;
      case Operation::kRenameTo:
        change = [&] { view.Rename(own, path); };
        break;
      case Operation::kRenameFrom:
        change = [&] { view.Rename(path, own); };
        break;
      case Operation::kRemove:
        change = [&] { view.Remove(path); };
        break;
      case Operation::kSyncDirectory:
        change = [&] { view.SyncDirectory(path); };
        break;
    }
    const bool existed = std::filesystem::exists(path);
    if (c.allowed) {
      change();
      continue;
    }
    const std::string message = test::FailureMessage(change);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("outside the folders"), std::string::npos) << message;
    EXPECT_EQ(std::filesystem::exists(path), existed);
    EXPECT_TRUE(std::filesystem::exists(own));
  }
}

// Every change a view makes is told below it as made for its context's data set, and a rename
// as the file it ends as; a context's copy (a worker's) keeps the data set but writes straight
// through, where the run's own context defers the writes in the data set's folder.
TEST(WriteViews, TellEachChangeAsTheirDataSetsAndCopiesWriteStraightThrough) {
  Folders folders;
  NotingFileSystem noting;
  ConversionState state(noting);
  folders.Fill(state, 7);
  state.dataSetWrites.Defer();
  state.dataSetFiles.OpenWrite(folders.dir / "set/deferred.txt", WriteMode::kTruncate)->Close();
  DataSetContext copy(state);
  copy.dataSetFiles.OpenWrite(folders.dir / "set/X3.tmp", WriteMode::kTruncate)->Close();
  copy.dataSetFiles.Rename(folders.dir / "set/X3.tmp", folders.dir / "set/X3.txt");
  copy.sharedFiles.OpenWrite(folders.dir / "new/L1.txt", WriteMode::kAppend)->Close();
  state.dataSetIndex.reset();  // the run's own, before any data set
  state.sharedFiles.Remove(folders.dir / "new/in.txt");
  EXPECT_EQ(state.dataSetWrites.TakeDeferred().size(), 1u);

  EXPECT_FALSE(std::filesystem::exists(folders.dir / "set/deferred.txt"));
  EXPECT_TRUE(std::filesystem::exists(folders.dir / "set/X3.txt"));
  struct Told {
    std::string path;
    bool written;
    std::optional<std::size_t> dataSet;
  } expected[] = {
      {folders.dir / "set/deferred.txt", true, 7}, {folders.dir / "set/X3.tmp", true, 7},
      {folders.dir / "set/X3.tmp", false, 7},      {folders.dir / "set/X3.txt", true, 7},
      {folders.dir / "new/L1.txt", true, 7},       {folders.dir / "new/in.txt", false, {}},
  };
  ASSERT_EQ(noting.changes.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(noting.changes[i].path, expected[i].path) << i;
    EXPECT_EQ(noting.changes[i].written, expected[i].written) << i;
    EXPECT_EQ(noting.changes[i].dataSet, expected[i].dataSet) << i;
  }
}

}  // namespace
}  // namespace v4
