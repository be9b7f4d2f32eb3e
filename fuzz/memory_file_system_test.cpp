#include "memory_file_system.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "io/file_names.hpp"

namespace v4::fuzz {
namespace {

// A run's threads at once, as its jobs, its reading ahead and its flushes make them: each
// writes, renames and examines the files of a folder of its own, one appends to a shared list
// that another reads meanwhile. Every call must be made whole (a reader sees only whole
// writes, the tree ends as the calls made it), and the change hook hears the calls one at a
// time: it counts them without a lock of its own.
TEST(MemoryFileSystem, TakesCallsFromSeveralThreadsAtOnce) {
  constexpr int kFolders = 4;
  constexpr int kRounds = 300;
  const std::string line = "code\n";
  MemoryFileSystem fs;
  for (int folder = 0; folder < kFolders; ++folder) fs.AddDirectory("/d/" + std::to_string(folder));
  fs.AddFile("/p/L1.txt", "");
  long changes = 0;
  fs.beforeChange = [&](const std::string&) { ++changes; };

  auto content = [](int folder, int round) {
    return std::string(static_cast<std::size_t>(round % 50 + 1), static_cast<char>('a' + folder));
  };
  std::vector<std::thread> threads;
  for (int folder = 0; folder < kFolders; ++folder) {
    threads.emplace_back([&, folder] {
      const std::string dir = "/d/" + std::to_string(folder) + "/";
      for (int round = 0; round < kRounds; ++round) {
        std::unique_ptr<OutputFile> out =
            fs.OpenWrite(dir + "X1.txt.partial", WriteMode::kTruncate);
        out->Write(content(folder, round));
        out->Close();
        fs.Rename(dir + "X1.txt.partial", dir + "f" + std::to_string(round % 3));
        EXPECT_TRUE(fs.StampOf(dir + "f0") || round == 0);
        EXPECT_LE(fs.List(dir).size(), 4u);
        fs.FileSize(dir + "f1");
      }
    });
  }
  threads.emplace_back([&] {
    for (int round = 0; round < kRounds; ++round) {
      std::unique_ptr<OutputFile> out = fs.OpenWrite("/p/L1.txt", WriteMode::kAppend);
      out->Write(line);
      out->Close();
    }
  });
  threads.emplace_back([&] {
    for (int round = 0; round < kRounds; ++round) {
      const std::string read = ReadRest(*fs.OpenRead("/p/L1.txt"));
      EXPECT_EQ(read.size() % line.size(), 0u) << "a write was seen in part";
      fs.ReadTail("/p/L1.txt", 3);
    }
  });
  for (std::thread& thread : threads) thread.join();

  // Every round: an open, a write, a close and a rename by both its names; every line: an open,
  // a write and a close.
  EXPECT_EQ(changes, kFolders * kRounds * 5 + kRounds * 3);
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::string dir = "/d/" + std::to_string(folder) + "/";
    for (int last = kRounds - 3; last < kRounds; ++last) {
      const std::string* file = fs.Content(dir + "f" + std::to_string(last % 3));
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(*file, content(folder, last));
    }
    EXPECT_EQ(fs.Content(dir + "X1.txt.partial"), nullptr);
  }
  EXPECT_EQ(fs.Content("/p/L1.txt")->size(), kRounds * line.size());
}

}  // namespace
}  // namespace v4::fuzz
