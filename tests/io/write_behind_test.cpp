#include "io/write_behind.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

// The real file system, noting each file opened for writing with whether the thread that
// opened it is the one that wrote it, and failing the opens of one name.
class Watched final : public ForwardingFileSystem {
 public:
  Watched(std::thread::id converting, std::string failing)
      : ForwardingFileSystem(SystemFileSystem()),
        converting_(converting),
        failing_(std::move(failing)) {}

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override {
    const std::string name = SplitPath(path).name;
    {
      std::lock_guard lock(mutex_);
      opened_.push_back(name + (std::this_thread::get_id() == converting_ ? "" : " behind"));
    }
    if (name == failing_) throw ConversionError("cannot write \"" + path + "\": the test says no");
    return inner().OpenWrite(path, mode);
  }

  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  const std::thread::id converting_;
  const std::string failing_;
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

void WriteFile(FileSystem& fs, const std::string& path, const std::string& bytes) {
  std::unique_ptr<OutputFile> file = fs.OpenWrite(path, WriteMode::kTruncate);
  file->Write(bytes);
  file->Close();
}

std::string ReadAll(FileSystem& fs, const std::string& path) {
  std::unique_ptr<InputFile> file = fs.OpenRead(path);
  return ReadRest(*file);
}

// The queue served by a thread of its own, as the run serves it, for the test's scope.
class Served {
 public:
  explicit Served(WriteBehind& files) : files_(files) {
    files_.Enable();
    thread_ = std::thread([&] { files_.Serve(); });
  }
  ~Served() {
    files_.Stop();
    thread_.join();
  }

 private:
  WriteBehind& files_;
  std::thread thread_;
};

TEST(WriteBehind, WritesTheFolderFilesInOrderAndAThreadFindsWhatItWrote) {
  TempDir dir;
  test::WriteBytes(dir / "a/old.txt", "old\r\n");
  Watched watched(std::this_thread::get_id(), "");
  WriteBehind files(watched);
  Served served(files);
  files.Begin(dir / "a");
  WriteFile(files, dir / "a/one.txt", "1\r\n");
  WriteFile(files, dir / "a/two.txt", "2\r\n");
  // Another folder is written straight through, after what is queued.
  WriteFile(files, dir / "elsewhere.txt", "e\r\n");
  EXPECT_EQ(test::ReadBytes(dir / "a/two.txt"), "2\r\n");
  WriteFile(files, dir / "a/three.txt", "3\r\n");
  // A look at a queued file waits for it; a file not queued is read as it is.
  EXPECT_EQ(ReadAll(files, dir / "a/old.txt"), "old\r\n");
  EXPECT_EQ(ReadAll(files, dir / "a/three.txt"), "3\r\n");
  // A file still open is there with what was written to it once the thread looks at it.
  std::unique_ptr<OutputFile> open = files.OpenWrite(dir / "a/open.txt", WriteMode::kTruncate);
  open->Write("so far");
  EXPECT_EQ(files.FileSize(dir / "a/open.txt"), 6);
  open->Write(", and then\r\n");
  open->Close();
  WriteFile(files, dir / "a/four.txt", "4\r\n");
  files.Rename(dir / "a/four.txt", dir / "a/five.txt");
  EXPECT_EQ(files.End(), nullptr);
  EXPECT_EQ(watched.opened(),
            (std::vector<std::string>{"one.txt behind", "two.txt behind", "elsewhere.txt",
                                      "three.txt behind", "open.txt", "four.txt behind"}));
  EXPECT_EQ(test::ReadBytes(dir / "a/open.txt"), "so far, and then\r\n");
  EXPECT_EQ(test::ReadBytes(dir / "a/five.txt"), "4\r\n");
  // After End the thread writes straight through again.
  WriteFile(files, dir / "a/six.txt", "6\r\n");
  EXPECT_EQ(watched.opened().back(), "six.txt");
}

TEST(WriteBehind, AFailedFileEndsTheQueueAndIsThrownOnce) {
  for (const bool by_end : {false, true}) {
    SCOPED_TRACE(by_end ? "told by End" : "thrown by the next call");
    TempDir dir;
    test::WriteBytes(dir / "a/source.txt", "s\r\n");
    Watched watched(std::this_thread::get_id(), "two.txt");
    WriteBehind files(watched);
    Served served(files);
    files.Begin(dir / "a");
    WriteFile(files, dir / "a/one.txt", "1\r\n");
    WriteFile(files, dir / "a/two.txt", "2\r\n");
    WriteFile(files, dir / "a/three.txt", "3\r\n");
    std::exception_ptr failure;
    if (by_end) {
      failure = files.End();
    } else {
      // Any change waits for the queue, and so meets its failure.
      EXPECT_THROW(files.Remove(dir / "a/source.txt"), ConversionError);
      EXPECT_EQ(test::ReadBytes(dir / "a/source.txt"), "s\r\n");
      EXPECT_EQ(files.End(), nullptr);
    }
    if (by_end) {
      ASSERT_NE(failure, nullptr);
      EXPECT_THROW(std::rethrow_exception(failure), ConversionError);
    }
    // Nothing queued after the failed file is written.
    EXPECT_EQ(test::ReadBytes(dir / "a/one.txt"), "1\r\n");
    EXPECT_FALSE(SystemFileSystem().FileSize(dir / "a/three.txt"));
    EXPECT_EQ(watched.opened(), (std::vector<std::string>{"one.txt behind", "two.txt behind"}));
  }
}

TEST(WriteBehind, WithoutItsThreadOrFromAnotherThreadEverythingGoesStraightThrough) {
  TempDir dir;
  SystemFileSystem().CreateDirectories(dir / "a");
  Watched watched(std::this_thread::get_id(), "");
  WriteBehind files(watched);
  files.Begin(dir / "a");  // nothing serves the queue
  WriteFile(files, dir / "a/one.txt", "1\r\n");
  EXPECT_EQ(files.End(), nullptr);
  {
    Served served(files);
    std::thread other([&] { files.Begin(dir / "a"); });
    other.join();
    WriteFile(files, dir / "a/two.txt", "2\r\n");
  }
  EXPECT_EQ(watched.opened(), (std::vector<std::string>{"one.txt", "two.txt"}));
}

}  // namespace
}  // namespace v4
