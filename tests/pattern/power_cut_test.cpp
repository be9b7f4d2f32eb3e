#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "io/forwarding_file_system.hpp"
#include "pattern/run_tree.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

constexpr int kCut = 78;          // the power was cut in the middle of the run
constexpr int kCutAfterRun = 79;  // the run had finished when the power was cut

// Which of the files whose data no sync has made durable lose it in a power cut.
enum class Loss { kEvery, kRandomHalf };

// A model of a journaling file system that loses its power. Every name survives as the run
// last made it (creations, renames, deletions, folders), but the data of a file only as far
// as a sync made it durable: the file's own Sync, or a sync of the drive it lies on. The model
// follows files, not names: a file keeps its durable data through a rename, so a temporary
// written and renamed without a sync has none under its new name. A file the run has not
// touched yet counts as durable as it stands.
//
// A file cut behind its first bytes (an open that keeps them) may come back with the cut made
// and nothing of what was written after it, or as it was durable before the cut: its size is
// the journal's, its data not until a sync.
//
// At the n-th call that changes a file the power is cut: every file the run touched loses what
// it gained since its last sync (every such file, or a seeded random half of them), and the
// process ends at once. A file cut since its last sync then ends at the cut (every such file, or
// a random half of them, the rest as they were durable). The calls of a run's threads take turns,
// each with the change it makes, so that the cut comes between two of them and nothing is written
// after it.
class PowerCutFileSystem final : public ForwardingFileSystem {
 public:
  // `drives`: the folders that are file systems of their own; a file lies on the innermost one.
  PowerCutFileSystem(std::vector<std::string> drives, long cut_at, Loss loss, unsigned seed)
      : ForwardingFileSystem(SystemFileSystem()),
        drives_(std::move(drives)),
        cutAt_(cut_at),
        loss_(loss),
        seed_(seed) {}

  [[noreturn]] void Cut(int status) {
    std::lock_guard lock(mutex_);
    std::mt19937 random(seed_);
    for (const auto& [path, file] : fileAt_) {
      std::optional<std::string> now = Content(path);
      if (!now || *now == durable_[file]) continue;
      if (loss_ == Loss::kRandomHalf && random() % 2 == 0) continue;
      std::string left = durable_[file];
      if (auto cut = cutSince_.find(file); cut != cutSince_.end() && cut->second < left.size() &&
                                           (loss_ == Loss::kEvery || random() % 2 == 0)) {
        left.resize(cut->second);
      }
      test::WriteBytes(path, left);
    }
    ::_exit(status);
  }

  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode mode) override {
    std::lock_guard lock(mutex_);
    Change();
    const std::string path = Normal(p);
    std::optional<std::size_t> file = Known(path);
    std::unique_ptr<OutputFile> inner_file = inner().OpenWrite(p, mode);
    if (!file) {
      // A new file: its name survives, its data not until a sync.
      file = durable_.size();
      durable_.emplace_back();
      fileAt_[path] = *file;
    }
    return std::make_unique<Output>(*this, std::move(inner_file), *file);
  }
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& p, std::int64_t keep) override {
    std::lock_guard lock(mutex_);
    Change();
    const std::string path = Normal(p);
    // What the file held before the cut is followed first: the data a sync made durable.
    std::optional<std::size_t> file = Known(path);
    std::unique_ptr<OutputFile> inner_file = inner().OpenWriteKeeping(p, keep);
    if (!file) {
      file = durable_.size();
      durable_.emplace_back();
      fileAt_[path] = *file;
    }
    const auto at = static_cast<std::size_t>(keep);
    auto [cut, fresh] = cutSince_.try_emplace(*file, at);
    if (!fresh) cut->second = std::min(cut->second, at);
    return std::make_unique<Output>(*this, std::move(inner_file), *file);
  }
  void Rename(const std::string& from, const std::string& to) override {
    std::lock_guard lock(mutex_);
    Change();
    std::optional<std::size_t> file = Known(Normal(from));
    inner().Rename(from, to);
    fileAt_.erase(Normal(from));
    if (file) fileAt_[Normal(to)] = *file;
  }
  void Remove(const std::string& p) override {
    std::lock_guard lock(mutex_);
    Change();
    inner().Remove(p);
    fileAt_.erase(Normal(p));
  }
  void SyncDirectory(const std::string& d) override {
    std::lock_guard lock(mutex_);
    Change();
    inner().SyncDirectory(d);
  }
  void CreateDirectories(const std::string& p) override {
    std::lock_guard lock(mutex_);
    Change();
    inner().CreateDirectories(p);
  }
  void SyncFileSystemOf(const std::string& p) override {
    std::lock_guard lock(mutex_);
    Change();
    // The model keeps what is durable; the real disk needs no flush for it.
    const std::string drive = DriveOf(Normal(p));
    for (const auto& [path, file] : fileAt_) {
      if (DriveOf(path) == drive) MakeDurable(file);
    }
  }
  std::unique_ptr<FileLock> TryLockFile(const std::string& p) override {
    std::lock_guard lock(mutex_);
    Change();
    return inner().TryLockFile(p);
  }

 private:
  class Output final : public ForwardingOutputFile {
   public:
    Output(PowerCutFileSystem& fs, std::unique_ptr<OutputFile> inner, std::size_t file)
        : ForwardingOutputFile(std::move(inner)), fs_(fs), file_(file) {}
    void Write(std::string_view bytes) override {
      std::lock_guard lock(fs_.mutex_);
      fs_.Change();
      inner().Write(bytes);
    }
    void Sync() override {
      std::lock_guard lock(fs_.mutex_);
      fs_.Change();
      inner().Sync();
      fs_.MakeDurable(file_);
    }
    void Close() override {
      std::lock_guard lock(fs_.mutex_);
      fs_.Change();
      inner().Close();
    }

   private:
    PowerCutFileSystem& fs_;
    std::size_t file_;
  };

  static std::string Normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
  }

  static std::optional<std::string> Content(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string DriveOf(const std::string& path) const {
    std::string best;
    for (const std::string& drive : drives_) {
      if (path.rfind(drive + "/", 0) == 0 && drive.size() > best.size()) best = drive;
    }
    return best;
  }

  // The file at `path`, followed from now on when the run had not touched it yet.
  std::optional<std::size_t> Known(const std::string& path) {
    auto found = fileAt_.find(path);
    if (found != fileAt_.end()) return found->second;
    std::optional<std::string> content = Content(path);
    if (!content) return std::nullopt;
    durable_.push_back(std::move(*content));
    fileAt_[path] = durable_.size() - 1;
    return durable_.size() - 1;
  }

  void MakeDurable(std::size_t file) {
    for (const auto& [path, at] : fileAt_) {
      if (at == file) durable_[file] = Content(path).value_or(std::string());
    }
    cutSince_.erase(file);
  }

  void Change() {
    if (++calls_ == cutAt_) Cut(kCut);
  }

  std::vector<std::string> drives_;
  long cutAt_;
  Loss loss_;
  unsigned seed_;
  std::recursive_mutex mutex_;
  long calls_ = 0;
  std::map<std::string, std::size_t> fileAt_;    // the files the run touched, by their names
  std::vector<std::string> durable_;             // their durable data, by file
  std::map<std::size_t, std::size_t> cutSince_;  // files cut since their last sync: where
};

// What a power cut loses, and the jobs of the run it cuts short.
struct CutCase {
  Loss loss;
  unsigned jobs;
};

class PowerCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(PowerCutTest, ARerunAfterAPowerCutAtAnyFileChangeGivesTheTreeOfOneUninterruptedRun) {
  TempDir reference;
  test::BuildRunTree(reference.path());
  test::RunConversion(SystemFileSystem(), reference.path());
  const test::TreeSnapshot expected = test::Snapshot(reference.path());
  // The run did register new names and move patterns.
  ASSERT_EQ(test::ReadLines(reference / "new/XKISHITU.TXT").size(), 5u);
  ASSERT_TRUE(test::Exists(reference / "drive/b/X1.txt"));

  long cuts = 0;
  for (long n = 1;; ++n) {
    TempDir dir;
    test::BuildRunTree(dir.path());
    ::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The drive and the pattern-data directories are file systems of their own: a flush of
      // the drive makes nothing of the shared files durable.
      PowerCutFileSystem fs({dir / "drive", dir / "new", dir / "old", dir / "settings"}, n,
                            GetParam().loss, static_cast<unsigned>(n));
      try {
        test::RunConversion(fs, dir.path(), "drive", GetParam().jobs);
      } catch (...) {
        ::_exit(3);
      }
      fs.Cut(kCutAfterRun);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCutAfterRun) {
      // A run that has ended has made everything it wrote durable: the cut loses nothing.
      test::ExpectTree(expected, test::Snapshot(dir.path()), "after a cut behind the run");
      break;
    }
    ASSERT_EQ(WEXITSTATUS(status), kCut) << "the run failed at change " << n;
    ++cuts;
    test::RunConversion(SystemFileSystem(), dir.path(), "drive", GetParam().jobs);
    test::ExpectTree(expected, test::Snapshot(dir.path()),
                     "after a power cut at change " + std::to_string(n));
    if (HasFailure()) break;
  }
  EXPECT_GT(cuts, 40);
}

std::string CutName(const ::testing::TestParamInfo<CutCase>& param) {
  return std::string(param.param.loss == Loss::kEvery ? "EveryUnsyncedFile" : "RandomHalfOfThem") +
         (param.param.jobs == 1 ? "" : "WithFourJobs");
}

INSTANTIATE_TEST_SUITE_P(Losses, PowerCutTest,
                         ::testing::Values(CutCase{Loss::kEvery, 1}, CutCase{Loss::kRandomHalf, 1},
                                           CutCase{Loss::kEvery, 4}, CutCase{Loss::kRandomHalf, 4}),
                         CutName);

}  // namespace
}  // namespace v4
