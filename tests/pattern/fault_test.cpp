// A failing file system in the middle of a whole run: a full disk, a folder that cannot be
// written or read, a read error, a read-only file system. Each ends the run with one line
// naming the file, leaves what was converted before as it was and the shared files as before
// or after a change, and a rerun once the fault is gone finishes as one uninterrupted run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <ostream>
#include <vector>

#include "io/errors.hpp"
#include "pattern/run_tree.hpp"
#include "run/startup.hpp"
#include "support/faulty_file_system.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::Fault;
using test::FaultOperation;
using test::TempDir;
using Tree = std::map<std::string, std::string>;

// The files of `tree` below the folder `prefix` ("drive/a/"), named relative to it.
Tree Below(const Tree& tree, const std::string& prefix) {
  Tree part;
  for (const auto& [name, bytes] : tree) {
    if (name.rfind(prefix, 0) == 0) part[name.substr(prefix.size())] = bytes;
  }
  return part;
}

bool HoldsATemporary(const Tree& pattern_dir) {
  return std::any_of(pattern_dir.begin(), pattern_dir.end(), [](const auto& file) {
    const std::string& name = file.first;
    for (const char* mark : {".v4new", ".TMP", "V4CONVERT.JNL", ".new", ".copying"}) {
      if (name.find(mark) != std::string::npos) return true;
    }
    return false;
  });
}

// Watches the pattern directory of a run and keeps every state it passes through between two
// changes of the shared files: after each rename, delete and finished write, unless a
// temporary file or a change record shows a change under way.
class SharedFileStates final : public ForwardingFileSystem {
 public:
  explicit SharedFileStates(std::string pattern_dir)
      : ForwardingFileSystem(SystemFileSystem()), dir_(std::move(pattern_dir)) {
    Keep();
  }
  std::vector<Tree> states() {
    std::lock_guard lock(mutex_);
    return states_;
  }

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override {
    return std::make_unique<Output>(*this, inner().OpenWrite(path, mode));
  }
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path,
                                               std::int64_t keep) override {
    return std::make_unique<Output>(*this, inner().OpenWriteKeeping(path, keep));
  }
  void Rename(const std::string& from, const std::string& to) override {
    inner().Rename(from, to);
    Keep();
  }
  void Remove(const std::string& path) override {
    inner().Remove(path);
    Keep();
  }

 private:
  class Output final : public ForwardingOutputFile {
   public:
    Output(SharedFileStates& fs, std::unique_ptr<OutputFile> inner)
        : ForwardingOutputFile(std::move(inner)), fs_(fs) {}
    void Close() override {
      inner().Close();
      fs_.Keep();
    }

   private:
    SharedFileStates& fs_;
  };

  // The run's thread and its flush's both change the directory: one state is taken at a time.
  void Keep() {
    std::lock_guard lock(mutex_);
    Tree now = test::Snapshot(dir_);
    if (!HoldsATemporary(now) && std::find(states_.begin(), states_.end(), now) == states_.end()) {
      states_.push_back(std::move(now));
    }
  }

  std::string dir_;
  std::mutex mutex_;
  std::vector<Tree> states_;
};

// The tree of the run (see the table below). The title sheet of "b" extends a code list, so
// "a" is finished and marked before it: the layers of each data set make a change of the shared
// files of their own, where data sets converted one after the other would make one together.
void BuildTree(const std::string& root) {
  test::BuildRunTree(root);
  test::WriteCp932(root + "/drive/a/titl1.txt", "調査,,,,,,,,,,,,,,,2\n");
  test::WriteCp932(root + "/drive/b/titl1.txt", "調査,,,,,,,,,,,,,,,1\n");
}

// One uninterrupted run of the tree: the tree it leaves, the tree before it, and every state
// of the shared files in between.
struct Reference {
  Tree before;
  Tree after;
  std::vector<Tree> sharedStates;
};

const Reference& UninterruptedRun() {
  static const Reference reference = [] {
    TempDir dir;
    BuildTree(dir.path());
    Reference r;
    r.before = test::Snapshot(dir.path());
    SharedFileStates fs(dir / "new");
    test::RunConversion(fs, dir.path());
    r.after = test::Snapshot(dir.path());
    r.sharedStates = fs.states();
    return r;
  }();
  return reference;
}

std::string WithRoot(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) {
    text.replace(at, 6, root);
  }
  return text;
}

struct FaultCase {
  const char* name;
  Fault fault;
  const char* message;  // "{root}" stands for the tree's folder
  std::vector<std::string> convertedBefore;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, EndsWithOneLineAndARerunFinishesTheConversion) {
  const FaultCase& c = GetParam();
  const Reference& reference = UninterruptedRun();
  ASSERT_GE(reference.sharedStates.size(), 3u);  // before and the change of each data set
  TempDir dir;
  BuildTree(dir.path());

  test::FaultyFileSystem faulty(SystemFileSystem(), c.fault);
  std::string message;
  try {
    test::RunConversion(faulty, dir.path());
  } catch (const ConversionError& error) {
    message = error.what();
  }
  ASSERT_GE(faulty.failures(), 1) << "the fault was never reached";
  EXPECT_EQ(message, WithRoot(c.message, dir.path()));

  // What was converted before the fault stays as converted. A data set after the one that
  // failed has no "X1.txt" and its own files as they were; it may hold targets already (the
  // change of the shared files that failed may have been written while it was under way), which
  // the rerun converts again.
  const Tree failed = test::Snapshot(dir.path());
  bool failing_met = false;
  for (const std::string data_set : {"a", "b"}) {
    const std::string folder = "drive/" + data_set + "/";
    const bool converted =
        std::count(c.convertedBefore.begin(), c.convertedBefore.end(), data_set) > 0;
    EXPECT_EQ(failed.count(folder + "X1.txt"), converted ? 1u : 0u) << folder;
    if (converted) {
      EXPECT_EQ(Below(failed, folder), Below(reference.after, folder)) << folder;
    } else if (failing_met) {
      const Tree now = Below(failed, folder);
      for (const auto& [name, bytes] : Below(reference.before, folder)) {
        EXPECT_TRUE(now.count(name) != 0 && now.at(name) == bytes) << folder << name;
      }
    }
    failing_met = failing_met || !converted;
  }

  // The shared files are as before or after one change: at once when no change record is left,
  // otherwise once start-up has finished the recorded change.
  auto is_between_changes = [&](const Tree& shared) {
    return std::count(reference.sharedStates.begin(), reference.sharedStates.end(), shared) > 0;
  };
  const Tree shared = test::Snapshot(dir / "new");
  if (!shared.count("V4CONVERT.JNL")) {
    EXPECT_TRUE(is_between_changes(shared));
  }
  {
    ConversionState state(SystemFileSystem());
    state.settingsDir = dir / "settings";
    ASSERT_EQ(StartUp(state), StartupResult::kReady);
  }
  EXPECT_TRUE(is_between_changes(test::Snapshot(dir / "new")));

  test::RunConversion(SystemFileSystem(), dir.path());
  const Tree rerun = test::Snapshot(dir.path());
  for (const auto& [name, bytes] : reference.after) {
    auto found = rerun.find(name);
    EXPECT_TRUE(found != rerun.end() && found->second == bytes) << name << " differs";
  }
  for (const auto& [name, bytes] : rerun) {
    EXPECT_TRUE(reference.after.count(name)) << name << " is left over";
  }
}

constexpr FaultOperation kOpenRead = FaultOperation::kOpenRead;
constexpr FaultOperation kRead = FaultOperation::kRead;
constexpr FaultOperation kOpenWrite = FaultOperation::kOpenWrite;
constexpr FaultOperation kWrite = FaultOperation::kWrite;
constexpr FaultOperation kSync = FaultOperation::kSync;
constexpr FaultOperation kRename = FaultOperation::kRename;
constexpr FaultOperation kRemove = FaultOperation::kRemove;
constexpr FaultOperation kList = FaultOperation::kList;
constexpr FaultOperation kSyncDirectory = FaultOperation::kSyncDirectory;

// The run of the tree: "a" writes its title sheets, registers two names and takes one over
// from "XKISHITU.TXT" and writes "X4.txt"; the title sheet of "b" is to append to "L1.txt", so
// first the changes of "a" are written (one change of the four shared files) and "a" is marked;
// then "b" appends, writes its title sheets and registers one name (the second change). A change
// writes its record "V4CONVERT.JNL.TMP" and renames it, then writes each shared file from where
// it changed.
const FaultCase kCases[] = {
    {"FullDiskAtATarget",
     {kWrite, "*/drive/a/X4.txt", 1, ENOSPC},
     "cannot write \"{root}/drive/a/X4.txt\": No space left on device",
     {}},
    {"FullDiskAtATargetOfTheSecondDataSet",
     {kWrite, "*/drive/b/titl02.txt", 1, ENOSPC},
     "cannot write \"{root}/drive/b/titl02.txt\": No space left on device",
     {"a"}},
    {"FullDiskAtASharedFileOfTheSecondDataSet",
     {kWrite, "*/new/KSPAT.DAT", 2, ENOSPC},
     "cannot write \"{root}/new/KSPAT.DAT\": No space left on device",
     {"a"}},
    {"FullDiskAtAnAppendToASharedFile",
     {kWrite, "*/new/KISHITU.TXT", 1, ENOSPC},
     "cannot write \"{root}/new/KISHITU.TXT\": No space left on device",
     {}},
    {"FullDiskAtTheRecordOfTheSecondDataSet",
     {kWrite, "*/new/V4CONVERT.JNL.TMP", 2, ENOSPC},
     "cannot write \"{root}/new/V4CONVERT.JNL.TMP\": No space left on device",
     {"a"}},
    {"FullDiskAtAChangeRecord",
     {kWrite, "*/new/V4CONVERT.JNL.TMP", 1, ENOSPC},
     "cannot write \"{root}/new/V4CONVERT.JNL.TMP\": No space left on device",
     {}},
    {"FullDiskAtTheRenameOfAChangeRecord",
     {kRename, "*/new/V4CONVERT.JNL", 1, ENOSPC},
     "cannot rename \"{root}/new/V4CONVERT.JNL.TMP\" to \"{root}/new/V4CONVERT.JNL\": No space "
     "left on device",
     {}},
    {"ACutOfASharedFileRefused",
     {kOpenWrite, "*/new/XKISHITU.TXT", 1, EACCES},
     "cannot write \"{root}/new/XKISHITU.TXT\": Permission denied",
     {}},
    {"FullDiskAtTheRenameThatMarksADataSetConverted",
     {kRename, "*/drive/b/X1.txt", 1, ENOSPC},
     "cannot rename \"{root}/drive/b/X1.txt.partial\" to \"{root}/drive/b/X1.txt\": No space "
     "left on device",
     {"a"}},
    {"DataSetFolderNotWritable",
     {kOpenWrite, "*/drive/b/*", 1, EACCES},
     "cannot write \"{root}/drive/b/titl01.txt\": Permission denied",
     {"a"}},
    {"PatternDirectoryNotWritable",
     {kOpenWrite, "*/new/*", 1, EACCES},
     "cannot write \"{root}/new/V4CONVERT.JNL.TMP\": Permission denied",
     {}},
    {"PatternDirectoryNotReadable",
     {kList, "*/new", 1, EACCES},
     "cannot list the folder \"{root}/new\": Permission denied",
     {}},
    {"ReadErrorInASource",
     {kRead, "*/drive/b/N1A.TXT", 1, EIO},
     "cannot read \"{root}/drive/b/N1A.TXT\": Input/output error",
     {"a"}},
    {"ReadErrorInASharedFile",
     {kOpenRead, "*/new/KSPAT.DAT", 1, EIO},
     "cannot read \"{root}/new/KSPAT.DAT\": Input/output error",
     {}},
    {"SyncErrorAtASharedFile",
     {kSync, "*/new/KISHITU.TXT", 2, EIO},
     "cannot write \"{root}/new/KISHITU.TXT\": Input/output error",
     {"a"}},
    {"SyncErrorOfThePatternDirectoryAfterTheRecord",
     {kSyncDirectory, "*/new", 1, EIO},
     "cannot write the folder \"{root}/new\": Input/output error",
     {}},
    {"DeleteErrorOfTheChangeRecord",
     {kRemove, "*/new/V4CONVERT.JNL", 1, EIO},
     "cannot delete \"{root}/new/V4CONVERT.JNL\": Input/output error",
     {}},
    {"ReadOnlyDrive",
     {kOpenWrite, "*/drive/*", 1, EROFS},
     "cannot write \"{root}/drive/a/titl01.txt\": Read-only file system",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace v4
