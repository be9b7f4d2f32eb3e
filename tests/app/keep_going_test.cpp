#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "io/errors.hpp"
#include "io/forwarding_file_system.hpp"
#include "pattern/run_tree.hpp"
#include "run/conversion_run.hpp"
#include "run/startup.hpp"
#include "support/faulty_file_system.hpp"
#include "support/generated_drive.hpp"
#include "support/test_files.hpp"
#include "support/without_syncs.hpp"

namespace v4 {
namespace {

using test::Fault;
using test::FaultOperation;
using test::TempDir;

using test::WithoutSyncs;

class Listener : public RunObserver {
 public:
  void DataSetFailed(std::size_t index, std::size_t, const std::string& folder,
                     const std::string& error) override {
    failed.push_back({index, folder, error});
  }
  void DataSetMarked(std::size_t index, std::size_t, const std::string&) override {
    finished.push_back(index);
  }
  struct Failed {
    std::size_t index;
    std::string folder;
    std::string error;
  };
  std::vector<Failed> failed;
  std::vector<std::size_t> finished;
};

struct RunResult {
  RunOutcome outcome;
  std::optional<std::string> failure;  // the failure that ended the run
  std::vector<std::string> dataSets;
};

RunResult Convert(const std::string& root, unsigned jobs, bool keep_going, Listener& listener,
                  std::optional<Fault> fault = std::nullopt) {
  WithoutSyncs quick;
  std::optional<test::FaultyFileSystem> faulty;
  if (fault) faulty.emplace(quick, *fault);
  FileSystem& fs = faulty ? static_cast<FileSystem&>(*faulty) : quick;
  ConversionState state(fs);
  state.settingsDir = root + "/settings";
  RunResult run;
  EXPECT_EQ(StartUp(state, listener), StartupResult::kReady);
  try {
    run.outcome = ConversionRun(state, root + "/drive", listener, jobs, keep_going);
  } catch (const ConversionError& error) {
    run.failure = error.what();
  }
  run.dataSets = state.dataSetList;
  return run;
}

constexpr int kDataSets = 12;
// Of the example's second kind (no title sheet), in the middle of the scan order.
constexpr const char* kBad = "drive/site1/bor005";
// The first data set in scan order, of the example's first kind: its title sheet gains the
// code lists a name.
constexpr const char* kFirst = "drive/site0/bor000";

// The generated drive where only `kBad` has "G35.TXT", whose code list "L17.txt" the
// pattern-data directory lacks, and where `kBad` has the layers of the first data set, so that
// it registers nothing the others would not: converting it needs nothing of the shared files
// that a drive without it does not.
void BuildDrive(const std::string& root) {
  test::BuildGeneratedDrive(root, kDataSets);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/drive")) {
    if (entry.path().filename() == "G35.TXT") std::filesystem::remove(entry.path());
  }
  std::filesystem::remove(root + "/patterns/new/L17.txt");
  std::filesystem::copy_file(std::string(V4_EXAMPLES_DIR) + "/drive/現場A/BOR-01/G35.TXT",
                             root + "/" + kBad + "/G35.TXT");
  std::filesystem::copy_file(root + "/" + kFirst + "/N1A.TXT", root + "/" + kBad + "/N1A.TXT",
                             std::filesystem::copy_options::overwrite_existing);
}

// Everything but what lies in `skipped` (a folder relative to the tree).
test::TreeSnapshot Without(test::TreeSnapshot tree, const std::string& skipped) {
  std::erase_if(tree, [&](const auto& entry) { return entry.first.starts_with(skipped + "/"); });
  return tree;
}

// A data set that fails on its own, in its own steps (a code list only it needs is missing) or
// in the ordered ones before anything shared changed (its layers cannot be read), is left
// without "X1.txt" and told; every other data set, the code lists and the pattern set end
// byte for byte as on a drive without it.
TEST(KeepGoingTest, ADataSetsOwnFailureLeavesItUnconvertedAndTheOthersAsWithoutIt) {
  TempDir reference;
  BuildDrive(reference.path());
  std::filesystem::remove_all(reference / kBad);
  Listener plain;
  const RunResult without = Convert(reference.path(), 1, false, plain);
  ASSERT_FALSE(without.failure) << *without.failure;
  const test::TreeSnapshot expected = test::Snapshot(reference.path());

  struct Case {
    const char* name;
    std::optional<Fault> fault;
    std::string error;  // a part of the failure told
  };
  const Case cases[] = {
      {"its own steps: a code list only it needs", std::nullopt, "L17.txt"},
      {"the ordered steps: its layers cannot be read",
       Fault{FaultOperation::kOpenRead, std::string("*/") + kBad + "/N1A.TXT", 1, EACCES},
       "N1A.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned jobs : {1u, 8u}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      TempDir dir;
      BuildDrive(dir.path());
      Listener listener;
      const RunResult run = Convert(dir.path(), jobs, true, listener, c.fault);
      ASSERT_FALSE(run.failure) << *run.failure;
      EXPECT_EQ(run.outcome.found, static_cast<std::size_t>(kDataSets));
      EXPECT_EQ(run.outcome.converted, static_cast<std::size_t>(kDataSets - 1));
      EXPECT_EQ(run.outcome.failed, 1u);
      ASSERT_EQ(listener.failed.size(), 1u);
      EXPECT_EQ(listener.failed[0].folder, dir / kBad + "/");
      EXPECT_NE(listener.failed[0].error.find(c.error), std::string::npos)
          << listener.failed[0].error;
      EXPECT_EQ(run.dataSets[listener.failed[0].index], dir / kBad + "/");
      EXPECT_FALSE(test::Exists(dir / kBad + "/X1.txt"));
      test::ExpectTree(expected, Without(test::Snapshot(dir.path()), kBad),
                       "after the run that went on");
    }
  }
}

// What is not a data set's own failure ends the run as without going on: a full disk, a
// damaged pattern set every new soil name needs, and a data set that fails after its title
// sheet extended a code list (written at once, and so no longer as before the data set).
TEST(KeepGoingTest, AFailureThatIsNotTheDataSetsOwnStillEndsTheRun) {
  struct Case {
    const char* name;
    std::function<void(const std::string& root)> make;
    std::optional<Fault> fault;
    std::string error;
  };
  const Case cases[] = {
      {"a full disk", nullptr,
       Fault{FaultOperation::kWrite, std::string("*/") + kBad + "/titl01.txt", 1, ENOSPC},
       "No space left on device"},
      {"a damaged pattern set",
       [](const std::string& root) { test::WriteBytes(root + "/patterns/new/KSPAT.DAT", ""); },
       std::nullopt, "KSPCNTL.DAT"},
      {"a failure after a code list gained an entry", nullptr,
       Fault{FaultOperation::kOpenRead, std::string("*/") + kFirst + "/N1A.TXT", 1, EACCES},
       "N1A.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned jobs : {1u, 8u}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      TempDir dir;
      BuildDrive(dir.path());
      if (c.make) c.make(dir.path());
      const std::string list_before = test::ReadBytes(dir / "patterns/new/L1.txt");
      Listener listener;
      const RunResult run = Convert(dir.path(), jobs, true, listener, c.fault);
      ASSERT_TRUE(run.failure);
      EXPECT_NE(run.failure->find(c.error), std::string::npos) << *run.failure;
      EXPECT_TRUE(listener.failed.empty());
      if (c.fault && c.fault->pathPattern.find(kFirst) != std::string::npos) {
        EXPECT_NE(test::ReadBytes(dir / "patterns/new/L1.txt"), list_before)
            << "the first data set's title sheet extends the list";
        EXPECT_TRUE(listener.finished.empty());
      }
    }
  }
}

}  // namespace
}  // namespace v4
