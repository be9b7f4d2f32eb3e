#include "run/undo.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "pattern/run_tree.hpp"
#include "run/startup.hpp"
#include "run/undo_recorder.hpp"
#include "support/ended_at_change.hpp"
#include "support/faulty_file_system.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::BuildRunTree;
using test::Snapshot;
using test::TempDir;
using test::TreeSnapshot;

// The tree with what a run changes in place beside what it creates: an empty "X1.txt" that the
// run replaces, and stale targets that it writes anew, one spelled in other letter case.
void BuildTreeWithOldFiles(const std::string& root) {
  BuildRunTree(root);
  test::WriteBytes(root + "/drive/a/X1.txt", "");
  test::WriteBytes(root + "/drive/a/titl01.txt", "stale bytes of an earlier attempt\r\n");
  test::WriteBytes(root + "/drive/a/TITL02.TXT", "stale bytes, other letter case\r\n");
}

// A drive with a soil name that neither the reference data nor the tree's drive holds, so
// that its run changes the shared dictionaries again.
void BuildSecondDrive(const std::string& root) {
  test::WriteCp932(root + "/drive2/c/N1A.TXT", "  1,   1.00,1,1,1,0,0,0\n");
}

// The tree without what the runs keep to be taken back, and without the lock file, which the
// first run leaves in place for good.
TreeSnapshot WithoutUndoFolder(TreeSnapshot tree) {
  std::erase_if(tree, [](const auto& entry) {
    return entry.first.rfind("new/V4CONVERT.UNDO", 0) == 0 || entry.first == "new/V4CONVERT.LCK";
  });
  return tree;
}

// A run as the front ends make it, kept to be taken back, through `fs`; gives its id.
std::string KeptRun(FileSystem& fs, const std::string& root, const std::string& drive = "drive",
                    unsigned jobs = 1) {
  UndoRecorder undo(fs);
  ConversionState state(undo);
  state.undoSink = &undo;
  state.settingsDir = root + "/settings";
  RunObserver observer;
  EXPECT_EQ(StartUp(state, observer), StartupResult::kReady);
  ConversionRun(state, root + "/" + drive, observer, jobs);
  EXPECT_TRUE(state.warnings.empty()) << state.warnings.front();
  return undo.runId();
}
std::string KeptRun(const std::string& root, const std::string& drive = "drive",
                    unsigned jobs = 1) {
  return KeptRun(SystemFileSystem(), root, drive, jobs);
}

UndoOutcome Undo(FileSystem& fs, const std::string& root, UndoRequest request = {}) {
  ConversionState state(fs);
  state.settingsDir = root + "/settings";
  EXPECT_EQ(ReadNewPatternDir(state), StartupResult::kReady);
  RunObserver observer;
  return UndoKeptRun(state, observer, request);
}

std::vector<std::string> KeptIds(const std::string& root) {
  return KeptRunIds(SystemFileSystem(), root + "/new/");
}

class UndoJobs : public ::testing::TestWithParam<unsigned> {};

TEST_P(UndoJobs, GivesBackTheDriveAndThePatternDirectoriesOfBeforeTheRun) {
  TempDir dir;
  BuildTreeWithOldFiles(dir.path());
  const TreeSnapshot before = Snapshot(dir.path());
  const std::string id = KeptRun(dir.path(), "drive", GetParam());
  ASSERT_FALSE(id.empty());
  // The run did change the shared files and the old ones in place.
  ASSERT_NE(test::ReadBytes(dir.path() + "/new/KISHITU.TXT"), before.at("new/KISHITU.TXT"));
  ASSERT_NE(test::ReadBytes(dir.path() + "/drive/a/X1.txt"), "");
  ASSERT_NE(test::ReadBytes(dir.path() + "/drive/a/titl01.txt"), before.at("drive/a/titl01.txt"));
  EXPECT_EQ(KeptIds(dir.path()), std::vector<std::string>{id});

  const UndoOutcome outcome = Undo(SystemFileSystem(), dir.path());
  EXPECT_EQ(outcome.runId, id);
  EXPECT_FALSE(outcome.resumed);
  for (const UndoAction& action : outcome.actions) {
    EXPECT_NE(action.kind, UndoAction::Kind::kLeave) << action.path;
  }
  test::ExpectTree(before, WithoutUndoFolder(Snapshot(dir.path())), "after the undo");
  // Taken back, the run is no longer kept: "last" now means the run before, of which there is
  // none.
  EXPECT_TRUE(KeptIds(dir.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/new/V4CONVERT.UNDO/" + id));
  EXPECT_THROW(Undo(SystemFileSystem(), dir.path()), UndoRefused);
}

INSTANTIATE_TEST_SUITE_P(Jobs, UndoJobs, ::testing::Values(1u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& param) {
                           return param.param == 1 ? std::string("OneJob") : "FourJobs";
                         });

// Between a run and its undo a later run, on another drive, changed the shared dictionaries.
TEST(Undo, RefusesWhenALaterRunChangedASharedFileAndWithForcePutsItBack) {
  TempDir dir;
  BuildTreeWithOldFiles(dir.path());
  BuildSecondDrive(dir.path());
  const TreeSnapshot before = Snapshot(dir.path());
  const std::string first = KeptRun(dir.path());
  const std::string dictionary_after_first = test::ReadBytes(dir.path() + "/new/KISHITU.TXT");
  const std::string second = KeptRun(dir.path(), "drive2");
  ASSERT_NE(test::ReadBytes(dir.path() + "/new/KISHITU.TXT"), dictionary_after_first);
  const TreeSnapshot after_runs = Snapshot(dir.path());

  UndoRequest request;
  request.run = first;
  const std::string refusal =
      test::FailureMessage([&] { Undo(SystemFileSystem(), dir.path(), request); });
  EXPECT_NE(refusal.find(dir.path() + "/new/"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(first), std::string::npos) << refusal;
  EXPECT_EQ(Snapshot(dir.path()), after_runs) << "a refused undo changed something";

  request.force = true;
  const UndoOutcome outcome = Undo(SystemFileSystem(), dir.path(), request);
  // Everything is as before the first run, but for what the second run did on its own drive.
  EXPECT_FALSE(outcome.actions.empty());
  TreeSnapshot expected = before;
  TreeSnapshot actual = WithoutUndoFolder(Snapshot(dir.path()));
  std::erase_if(actual, [](const auto& entry) { return entry.first.rfind("drive2/", 0) == 0; });
  std::erase_if(expected, [](const auto& entry) { return entry.first.rfind("drive2/", 0) == 0; });
  test::ExpectTree(expected, actual, "after the forced undo");
  EXPECT_EQ(KeptIds(dir.path()), std::vector<std::string>{second});
}

// A file of the drive that the run wrote and someone changed after it is left, and named; the
// rest is taken back.
TEST(Undo, LeavesAFileOfTheDriveChangedSinceTheRun) {
  TempDir dir;
  BuildTreeWithOldFiles(dir.path());
  const TreeSnapshot before = Snapshot(dir.path());
  KeptRun(dir.path());
  const std::string changed = dir.path() + "/drive/a/titl01.txt";
  test::WriteBytes(changed, "edited after the run\n");
  const UndoOutcome outcome = Undo(SystemFileSystem(), dir.path());
  std::vector<std::string> left;
  for (const UndoAction& action : outcome.actions) {
    if (action.kind == UndoAction::Kind::kLeave) left.push_back(action.path);
  }
  EXPECT_EQ(left, std::vector<std::string>{changed});
  TreeSnapshot expected = before;
  expected["drive/a/titl01.txt"] = "edited after the run\n";
  test::ExpectTree(expected, WithoutUndoFolder(Snapshot(dir.path())), "after the undo");
}

// A drive that is not there (not mounted) would make every file of it look changed: the undo
// waits for it.
TEST(Undo, RefusesWhileTheRunsDriveIsNotThere) {
  TempDir dir;
  BuildTreeWithOldFiles(dir.path());
  const TreeSnapshot before = Snapshot(dir.path());
  KeptRun(dir.path());
  std::filesystem::rename(dir.path() + "/drive", dir.path() + "/away");
  const TreeSnapshot after_run = Snapshot(dir.path());
  EXPECT_THROW(Undo(SystemFileSystem(), dir.path()), UndoRefused);
  EXPECT_EQ(Snapshot(dir.path()), after_run);
  std::filesystem::rename(dir.path() + "/away", dir.path() + "/drive");
  Undo(SystemFileSystem(), dir.path());
  test::ExpectTree(before, WithoutUndoFolder(Snapshot(dir.path())), "after the undo");
}

// A copy that cannot be made ends the run before the file it is of is changed.
TEST(Undo, ARunWhoseCopyCannotBeMadeEndsBeforeTheChange) {
  TempDir dir;
  BuildTreeWithOldFiles(dir.path());
  const TreeSnapshot before = Snapshot(dir.path());
  test::FaultyFileSystem full(
      SystemFileSystem(), {test::FaultOperation::kWrite, "*/V4CONVERT.UNDO/*.OLD.TMP", 1, ENOSPC});
  const std::string failure = test::FailureMessage([&] { KeptRun(full, dir.path()); });
  EXPECT_NE(failure.find(".OLD.TMP\": No space left on device"), std::string::npos) << failure;
  // The first file there before the run, the stale title sheet, is as it was, and so is every
  // shared file.
  const TreeSnapshot after = Snapshot(dir.path());
  EXPECT_EQ(after.at("drive/a/titl01.txt"), before.at("drive/a/titl01.txt"));
  for (const char* name :
       {"new/KISHITU.TXT", "new/XKISHITU.TXT", "new/KSPAT.DAT", "new/KSPCNTL.DAT", "new/L1.txt"}) {
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
}

// A run kept to be taken back ends abruptly at every file change in turn (its record's and
// copies' too); an undo then gives back the tree of before the run. The run did not note how it
// left the shared files, so only a forced undo puts them back.
TEST(Undo, ARunKilledAtAnyFileChangeIsTakenBackByAForcedUndo) {
  long kills = 0;
  for (long n = 1;; ++n) {
    TempDir dir;
    BuildTreeWithOldFiles(dir.path());
    const TreeSnapshot before = Snapshot(dir.path());
    const test::Ended ended =
        test::EndedAtChange(n, [&](FileSystem& fs) { KeptRun(fs, dir.path()); });
    if (ended == test::Ended::kPastTheLastChange) break;  // past the run's last change
    ASSERT_EQ(ended, test::Ended::kAtTheChange) << "the run failed at change " << n;
    ++kills;
    if (!KeptIds(dir.path()).empty()) {
      UndoRequest request;
      request.force = true;
      Undo(SystemFileSystem(), dir.path(), request);
    }
    test::ExpectTree(before, WithoutUndoFolder(Snapshot(dir.path())),
                     "after a kill of the run at change " + std::to_string(n) + " and an undo");
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(kills, 40);
}

// The undo ends abruptly at every file change in turn; a second undo must then give the tree of
// before the run, as one that was never cut short does.
TEST(Undo, AnUndoKilledAtAnyFileChangeIsFinishedByTheNext) {
  long kills = 0;
  for (long n = 1;; ++n) {
    TempDir dir;
    BuildTreeWithOldFiles(dir.path());
    const TreeSnapshot before = Snapshot(dir.path());
    KeptRun(dir.path(), "drive", 4);
    const test::Ended ended = test::EndedAtChange(n, [&](FileSystem& fs) { Undo(fs, dir.path()); });
    if (ended == test::Ended::kPastTheLastChange) break;  // past the undo's last change
    ASSERT_EQ(ended, test::Ended::kAtTheChange) << "the undo failed at change " << n;
    ++kills;
    // Cut short while its folder was removed, the run is known as taken back already.
    if (!KeptIds(dir.path()).empty()) Undo(SystemFileSystem(), dir.path());
    test::ExpectTree(before, WithoutUndoFolder(Snapshot(dir.path())),
                     "after a kill at change " + std::to_string(n) + " and a second undo");
    EXPECT_TRUE(KeptIds(dir.path()).empty());
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(kills, 20);
}

TEST(Undo, ADryRunTellsWhatItWouldDoAndChangesNothing) {
  TempDir dir;
  BuildTreeWithOldFiles(dir.path());
  const std::string id = KeptRun(dir.path());
  const TreeSnapshot after_run = Snapshot(dir.path());
  UndoRequest request;
  request.dryRun = true;
  const UndoOutcome outcome = Undo(SystemFileSystem(), dir.path(), request);
  EXPECT_EQ(outcome.runId, id);
  bool removes = false;
  bool puts_back = false;
  for (const UndoAction& action : outcome.actions) {
    removes |= action.kind == UndoAction::Kind::kRemove;
    puts_back |=
        action.kind == UndoAction::Kind::kPutBack && action.path == dir.path() + "/new/KISHITU.TXT";
  }
  EXPECT_TRUE(removes);
  EXPECT_TRUE(puts_back);
  EXPECT_EQ(Snapshot(dir.path()), after_run);
  EXPECT_EQ(KeptIds(dir.path()), std::vector<std::string>{id});
}

// Each run on a drive of its own, so that each changes something; the oldest go as runs end.
TEST(Undo, KeepsTheLastRunsAsTheSettingSays) {
  TempDir dir;
  BuildRunTree(dir.path());
  std::vector<std::string> ids;
  for (int i = 0; i < 7; ++i) {
    std::filesystem::copy(dir.path() + "/drive", dir.path() + "/drive" + std::to_string(i),
                          std::filesystem::copy_options::recursive);
  }
  for (int i = 0; i < 7; ++i) ids.push_back(KeptRun(dir.path(), "drive" + std::to_string(i)));
  EXPECT_EQ(KeptIds(dir.path()), std::vector<std::string>(ids.begin() + 2, ids.end()));

  ConversionState state(SystemFileSystem());
  state.settingsDir = dir.path() + "/settings";
  ASSERT_EQ(ReadNewPatternDir(state), StartupResult::kReady);
  const std::vector<KeptRunSummary> listed = ListKeptRuns(state);
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed.back().id, ids.back());
  EXPECT_EQ(listed.back().root, dir.path() + "/drive6");
  EXPECT_TRUE(listed.back().complete);
  EXPECT_GT(listed.back().created, 0u);
  EXPECT_EQ(listed.back().removed, 0u);

  // A run that finds nothing to convert changes nothing and is not kept.
  EXPECT_TRUE(KeptRun(dir.path(), "drive6").empty());
  EXPECT_EQ(KeptIds(dir.path()).size(), 5u);

  WriteKeptRunsSetting(SystemFileSystem(), dir.path() + "/settings", 2);
  std::filesystem::copy(dir.path() + "/drive0", dir.path() + "/drive7",
                        std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(dir.path() + "/drive7/a/X1.txt");
  std::filesystem::remove_all(dir.path() + "/drive7/b/X1.txt");
  const std::string last = KeptRun(dir.path(), "drive7");
  EXPECT_EQ(KeptIds(dir.path()), (std::vector<std::string>{ids.back(), last}));
  EXPECT_EQ(ReadKeptRunsSetting(SystemFileSystem(), dir.path() + "/settings"), 2u);
}

}  // namespace
}  // namespace v4
