#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/forwarding_file_system.hpp"
#include "pattern/run_tree.hpp"
#include "run/conversion_run.hpp"
#include "run/startup.hpp"
#include "support/generated_drive.hpp"
#include "support/outside_change.hpp"
#include "support/test_files.hpp"
#include "support/without_syncs.hpp"

namespace v4 {
namespace {

using test::TempDir;

using test::WithoutSyncs;

// What the run tells its observer and its registration sink, in the order it tells it.
class Listener : public RunObserver, public RegistrationSink {
 public:
  void DataSetStarting(std::size_t index, std::size_t, const std::string&) override {
    started.push_back(index);
  }
  void DataSetMarked(std::size_t index, std::size_t, const std::string&) override {
    finished.push_back(index);
  }
  bool StopRequested() override { return stopAfter && started.size() >= *stopAfter; }
  // With the data set it was registered for, which must be the same for every number of jobs.
  void NameRegistered(std::optional<std::size_t> data_set,
                      const NameRegistration& registration) override {
    names.push_back((data_set ? std::to_string(*data_set) : "-") + ": " +
                    test::Utf8(registration.name) + " " + test::Utf8(registration.code) + " " +
                    test::Utf8(registration.pattern) + (registration.patternAdded ? " +" : ""));
  }

  std::optional<std::size_t> stopAfter;  // data sets begun before a stop is asked for
  std::vector<std::size_t> started;
  std::vector<std::size_t> finished;
  std::vector<std::string> names;
};

struct RunResult {
  RunOutcome outcome;
  std::optional<std::string> failure;
  std::vector<std::string> dataSets;  // in scan order, each with its trailing "/"
};

// Start-up and the run over the generated drive below `root`, through `fs`.
RunResult Convert(const std::string& root, unsigned jobs, Listener& listener, FileSystem& fs) {
  ConversionState state(fs);
  state.settingsDir = root + "/settings";
  state.registrationSink = &listener;
  RunResult run;
  EXPECT_EQ(StartUp(state, listener), StartupResult::kReady);
  try {
    run.outcome = ConversionRun(state, root + "/drive", listener, jobs);
  } catch (const ConversionError& error) {
    run.failure = error.what();
    // The run names the data set that failed, as the command line's out-of-memory line does.
    EXPECT_FALSE(state.dataSetDir.empty());
  }
  run.dataSets = state.dataSetList;
  return run;
}

RunResult Convert(const std::string& root, unsigned jobs, Listener& listener) {
  WithoutSyncs fs;
  return Convert(root, jobs, listener, fs);
}

RunResult Convert(const std::string& root, unsigned jobs) {
  Listener listener;
  return Convert(root, jobs, listener);
}

std::vector<std::size_t> Upto(std::size_t count) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < count; ++i) indexes.push_back(i);
  return indexes;
}

constexpr int kDataSets = 30;

TEST(ParallelRun, EveryFileOfTheDriveAndThePatternDirectoryEndsAsWithOneJob) {
  TempDir one;
  test::BuildGeneratedDrive(one.path(), kDataSets);
  Listener in_order;
  const RunResult sequential = Convert(one.path(), 1, in_order);
  ASSERT_FALSE(sequential.failure) << *sequential.failure;
  ASSERT_EQ(sequential.outcome.converted, static_cast<std::size_t>(kDataSets));
  const test::TreeSnapshot expected = test::Snapshot(one.path());
  // The drive is one that the order matters for: many names registered anew (each with a
  // pattern inserted in the KS set) or taken over, and the code lists of the title sheets
  // extended in the middle of the run.
  std::size_t added = 0;
  for (const std::string& name : in_order.names) added += name.back() == '+' ? 1 : 0;
  EXPECT_GT(added, 20u);
  EXPECT_GT(in_order.names.size(), added);
  EXPECT_GT(test::ReadLines(one / "patterns/new/L1.txt").size(), 10u);
  EXPECT_GT(test::ReadLines(one / "patterns/new/L3.txt").size(), 6u);

  TempDir dir;
  test::BuildGeneratedDrive(dir.path(), kDataSets);
  Listener listener;
  const RunResult parallel = Convert(dir.path(), 8, listener);
  ASSERT_FALSE(parallel.failure) << *parallel.failure;
  EXPECT_EQ(parallel.outcome.converted, static_cast<std::size_t>(kDataSets));
  EXPECT_FALSE(parallel.outcome.stopped);
  test::ExpectTree(expected, test::Snapshot(dir.path()), "after the run with 8 jobs");
  // Begun and finished in scan order; the names registered in the same order.
  EXPECT_EQ(listener.started, Upto(kDataSets));
  EXPECT_EQ(listener.finished, Upto(kDataSets));
  EXPECT_EQ(listener.names, in_order.names);
}

// More data sets than may be under way at once, with drive syncs slow enough that the lane
// meets the limit while a flush is made and while none is: it waits for room and goes on, and
// every file ends as with one job, every data set marked in scan order.
TEST(ParallelRun, ALaneAtTheLimitOfDataSetsUnderWayGoesOnAsFlushesFreeRoom) {
  class SlowDriveSyncs final : public ForwardingFileSystem {
   public:
    explicit SlowDriveSyncs(FileSystem& inner) : ForwardingFileSystem(inner) {}
    void SyncFileSystemOf(const std::string&) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
  };
  constexpr std::size_t kManyDataSets = 150;
  std::optional<test::TreeSnapshot> with_one_job;
  // With 2 jobs at most 128 data sets are under way.
  for (unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    TempDir dir;
    test::BuildGeneratedDrive(dir.path(), static_cast<int>(kManyDataSets));
    WithoutSyncs without_syncs;
    SlowDriveSyncs slow(without_syncs);
    Listener listener;
    // One job gives the tree to compare with; it needs no slow syncs.
    const RunResult run = Convert(dir.path(), jobs, listener,
                                  jobs == 1 ? static_cast<FileSystem&>(without_syncs) : slow);
    ASSERT_FALSE(run.failure) << *run.failure;
    EXPECT_EQ(run.outcome.converted, kManyDataSets);
    EXPECT_EQ(listener.finished, Upto(kManyDataSets));
    if (!with_one_job) {
      with_one_job = test::Snapshot(dir.path());
    } else {
      test::ExpectTree(*with_one_job, test::Snapshot(dir.path()), "after the run with 2 jobs");
    }
  }
}

TEST(ParallelRun, AStopFinishesTheDataSetsBegunAndBeginsNoMore) {
  constexpr std::size_t kBegun = 7;
  std::optional<test::TreeSnapshot> with_one_job;
  for (unsigned jobs : {1u, 8u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    TempDir dir;
    test::BuildGeneratedDrive(dir.path(), 20);
    Listener listener;
    listener.stopAfter = kBegun;
    const RunResult run = Convert(dir.path(), jobs, listener);
    ASSERT_FALSE(run.failure) << *run.failure;
    EXPECT_TRUE(run.outcome.stopped);
    EXPECT_EQ(run.outcome.converted, kBegun);
    EXPECT_EQ(listener.finished, Upto(kBegun));
    for (std::size_t i = 0; i < run.dataSets.size(); ++i) {
      EXPECT_EQ(test::Exists(run.dataSets[i] + "X1.txt"), i < kBegun) << run.dataSets[i];
    }
    // Nothing of a data set not begun is written: the trees are alike.
    if (!with_one_job) {
      with_one_job = test::Snapshot(dir.path());
    } else {
      test::ExpectTree(*with_one_job, test::Snapshot(dir.path()), "after the stop");
    }
  }
}

// A fault in one data set, in the steps of the shared files, of its own files or at its
// "X1.txt", and how to mend it.
struct FaultCase {
  const char* name;
  std::function<void(const std::string& folder)> make;
  std::function<void(const std::string& folder)> mend;
};

TEST(ParallelRun, TheFirstFailureInScanOrderEndsTheRunAndARerunFinishesAsOneRun) {
  constexpr int kFaultDataSets = 10;
  const std::string faulty = "drive/site2/bor006";  // with every old file of the example
  TempDir reference;
  test::BuildGeneratedDrive(reference.path(), kFaultDataSets);
  ASSERT_FALSE(Convert(reference.path(), 1).failure);
  const test::TreeSnapshot expected = test::Snapshot(reference.path());

  const FaultCase cases[] = {
      {"layers: a folder where X1.txt.partial goes",
       [](const std::string& folder) {
         std::filesystem::create_directories(folder + "/X1.txt.partial");
       },
       [](const std::string& folder) { std::filesystem::remove(folder + "/X1.txt.partial"); }},
      {"own files: a side file with fewer records than its source",
       [](const std::string& folder) {
         test::WriteBytes(folder + "/G41A.txt.whole", test::ReadBytes(folder + "/G41A.txt"));
         test::WriteCp932(folder + "/G41A.txt", "  1,   2.15,43,0,100,85\n");
       },
       [](const std::string& folder) {
         std::filesystem::rename(folder + "/G41A.txt.whole", folder + "/G41A.txt");
       }},
      {"marker: a folder where X1.txt goes",
       [](const std::string& folder) { std::filesystem::create_directories(folder + "/X1.txt"); },
       [](const std::string& folder) { std::filesystem::remove(folder + "/X1.txt"); }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> failure_with_one_job;
    for (unsigned jobs : {1u, 8u}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      TempDir dir;
      test::BuildGeneratedDrive(dir.path(), kFaultDataSets);
      c.make(dir / faulty);
      const RunResult run = Convert(dir.path(), jobs);
      ASSERT_TRUE(run.failure);
      // The same failure, named in each tree.
      std::string failure = *run.failure;
      for (std::size_t at; (at = failure.find(dir.path())) != std::string::npos;) {
        failure.replace(at, dir.path().size(), "<tree>");
      }
      if (!failure_with_one_job) failure_with_one_job = failure;
      EXPECT_EQ(failure, *failure_with_one_job);
      // Every data set before the failing one is converted, none from it on.
      bool before = true;
      for (const std::string& data_set : run.dataSets) {
        if (data_set == dir / faulty + "/") before = false;
        EXPECT_EQ(test::Exists(data_set + "X1.txt") &&
                      !std::filesystem::is_directory(data_set + "X1.txt"),
                  before)
            << data_set;
      }
      // What the failed run left is converted again by the next run, which then leaves the
      // tree of a run without the fault.
      c.mend(dir / faulty);
      const RunResult rerun = Convert(dir.path(), jobs);
      ASSERT_FALSE(rerun.failure) << *rerun.failure;
      test::ExpectTree(expected, test::Snapshot(dir.path()), "after the rerun");
    }
  }
}

// The run's file system, telling when the file at a path ending in `watched` has been read to
// its end: the first time by the read-ahead, before its data set's conversion begins. It counts
// the opens of that file.
class WatchedReads final : public ForwardingFileSystem {
 public:
  WatchedReads(FileSystem& inner, std::string watched)
      : ForwardingFileSystem(inner), watched_(std::move(watched)) {}

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    std::unique_ptr<InputFile> file = inner().OpenRead(path);
    if (!path.ends_with(watched_)) return file;
    std::lock_guard lock(mutex_);
    ++opens_;
    return std::make_unique<Watched>(*this, std::move(file));
  }
  // False when the file was not read to its end within a minute.
  bool WaitUntilRead() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return readToEnd_; });
  }
  int Opens() {
    std::lock_guard lock(mutex_);
    return opens_;
  }

 private:
  class Watched final : public ForwardingInputFile {
   public:
    Watched(WatchedReads& fs, std::unique_ptr<InputFile> inner)
        : ForwardingInputFile(std::move(inner)), fs_(fs) {}
    std::size_t Read(char* buffer, std::size_t size) override {
      const std::size_t n = inner().Read(buffer, size);
      if (n == 0) {
        std::lock_guard lock(fs_.mutex_);
        fs_.readToEnd_ = true;
        fs_.changed_.notify_all();
      }
      return n;
    }

   private:
    WatchedReads& fs_;
  };

  std::string watched_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool readToEnd_ = false;
  int opens_ = 0;
};

// Calls `change` as the data set `before` begins, once the watched file has been read ahead.
class ChangingListener final : public Listener {
 public:
  ChangingListener(std::size_t before, WatchedReads& reads, std::function<void()> change)
      : before_(before), reads_(reads), change_(std::move(change)) {}
  void DataSetStarting(std::size_t index, std::size_t count, const std::string& name) override {
    Listener::DataSetStarting(index, count, name);
    if (index != before_) return;
    ASSERT_TRUE(reads_.WaitUntilRead()) << "the file was not read ahead";
    change_();
  }

 private:
  std::size_t before_;
  WatchedReads& reads_;
  std::function<void()> change_;
};

// Someone else changes the layers of a data set after they were read ahead, while the data set
// before it is converted: the data set is converted from its layers as they are then, as a run
// that met the changed file from its start converts it. With one job every file of a folder is
// read ahead, with several the files of the ordered steps, "N1A.TXT" among them.
TEST(ParallelRun, ALayerFileChangedAfterItWasReadAheadIsConvertedAsItIsThen) {
  constexpr int kChangeDataSets = 8;
  const std::string layers_file = "/drive/site1/bor001/N1A.TXT";
  // The changed layers: one more at the end, or the first one 5 cm deeper.
  auto changed = [](test::OutsideChange change, std::string layers) {
    if (change == test::OutsideChange::kAppended) {
      char line[64];
      std::snprintf(line, sizeof line, "%3d,%7.2f,1,1,1,0,0,0\r\n",
                    static_cast<int>(std::count(layers.begin(), layers.end(), '\n')) + 1, 99.0);
      return layers + line;
    }
    EXPECT_EQ(layers.substr(0, 4), "  1,");
    EXPECT_EQ(layers.substr(10, 2), "0,");  // the last digit of the first layer's depth
    layers[10] = '5';
    return layers;
  };
  for (const test::OutsideChangeCase& c : test::kOutsideChanges) {
    SCOPED_TRACE(c.name);
    TempDir reference;
    test::BuildGeneratedDrive(reference.path(), kChangeDataSets);
    const std::string layers = test::ReadBytes(reference.path() + layers_file);
    const std::string now = changed(c.change, layers);
    test::MakeOutsideChange(c.change, reference.path() + layers_file, now);
    const RunResult expected_run = Convert(reference.path(), 1);
    ASSERT_FALSE(expected_run.failure) << *expected_run.failure;
    const test::TreeSnapshot expected = test::Snapshot(reference.path());
    // The data set before it in scan order, which every tree built alike has.
    std::size_t before = 0;
    while (before + 1 < expected_run.dataSets.size() &&
           !(expected_run.dataSets[before + 1] + "N1A.TXT").ends_with(layers_file)) {
      ++before;
    }
    ASSERT_LT(before + 1, expected_run.dataSets.size());

    for (unsigned jobs : {1u, 8u}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      TempDir dir;
      test::BuildGeneratedDrive(dir.path(), kChangeDataSets);
      // A change shows in the file's stamp once the clock of the file system, which ticks
      // coarsely, has moved on from the write that made the file.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      WithoutSyncs fast;
      WatchedReads fs(fast, layers_file);
      ChangingListener listener(
          before, fs, [&] { test::MakeOutsideChange(c.change, dir.path() + layers_file, now); });
      const RunResult run = Convert(dir.path(), jobs, listener, fs);
      ASSERT_FALSE(run.failure) << *run.failure;
      EXPECT_EQ(run.outcome.converted, static_cast<std::size_t>(kChangeDataSets));
      test::ExpectTree(expected, test::Snapshot(dir.path()), "after the run");
      // Read ahead, and read again by its conversion.
      EXPECT_EQ(fs.Opens(), 2);
    }
  }
}

// Counts how often the files of one name (letter case aside) are examined by their path.
class CountingStamps final : public ForwardingFileSystem {
 public:
  CountingStamps(FileSystem& inner, std::string name)
      : ForwardingFileSystem(inner), name_(std::move(name)) {}
  std::optional<FileStamp> StampOf(const std::string& path) override {
    if (EqualsIgnoringAsciiCase(SplitPath(path).name, name_)) ++stamps;
    return inner().StampOf(path);
  }
  std::atomic<int> stamps = 0;

 private:
  std::string name_;
};

// The settings file of the old pattern-data directory, read by every data set's layers and
// never changed by the run, is examined once per batch of data sets, not once per data set,
// whatever the jobs.
TEST(ParallelRun, TheReferenceFilesAreExaminedOncePerBatchOfDataSets) {
  constexpr int kManyDataSets = 70;  // three batches
  for (unsigned jobs : {1u, 8u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    TempDir dir;
    test::BuildGeneratedDrive(dir.path(), kManyDataSets);
    WithoutSyncs fast;
    CountingStamps fs(fast, "Patdat.ini");
    Listener listener;
    const RunResult run = Convert(dir.path(), jobs, listener, fs);
    ASSERT_FALSE(run.failure) << *run.failure;
    ASSERT_EQ(run.outcome.converted, static_cast<std::size_t>(kManyDataSets));
    // Twice for each read (at start-up and when first used: before and after it), then once in
    // each later batch, and with several jobs now and then once more by a data set of the
    // batch before that is still under way; once per data set would be more than 70.
    EXPECT_GT(fs.stamps, 0);
    EXPECT_LE(fs.stamps, 2 + 2 + 2 * 3);
  }
}

}  // namespace
}  // namespace v4
