/*
 * Lays out a small conversion tree on disk, runs the conversion over it and compares what the run
 * leaves. A test builds the tree first, since start-up finds the pattern folders through the
 * settings written there, then runs a drive and holds a snapshot against that of another tree. The
 * functions share no state but the files below the root.
 */
#include "pattern/run_tree.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/encoding.hpp"
#include "run/startup.hpp"
#include "support/pattern_records.hpp"

namespace v4::test {

void BuildRunTree(const std::string& root) {
  const std::string news = root + "/new/";
  const std::string old = root + "/old/";
  WriteCp932(root + "/settings/Patdat32.ini", "[PATDAT]\n" + news + "\n");
  WriteCp932(root + "/settings/Patdat.ini", "[PATDAT]\n" + old + "\n");
  WriteCp932(news + "KONNYU.TXT", "7,貝殻,,,0,0\n");
  WriteBytes(news + "KISHITU.TXT", Cp("0001,砂,,,,1000\r\n\x1A"));
  WriteBytes(news + "XKISHITU.TXT",
             Cp("1001,粘土,    ,    ,    ,1001\r\n4000,礫,    ,    ,    ,4000\r\n"));
  WriteBytes(news + "KSPAT.DAT",
             Element({1, 1, 1, 0, 1}) + Element({2, 2, 2, 0, 1}) + Element({3, 3, 3, 0, 1}));
  // The third numbers match the last fields of the dictionary lines above: 1000 for 砂, 1001 for
  // 粘土, 4000 for 礫.
  WriteBytes(news + "KSPCNTL.DAT", Control(1, 1, 1000) + Control(2, 2, 1001) + Control(3, 3, 4000));
  WriteCp932(old + "MAJIRI.TXT", "1,シルト混じり,,,,30\n");
  WriteCp932(old + "SHITU.TXT", "1,細,,,,10\n");
  WriteCp932(old + "KISHITU.TXT", "1,砂,,,,20\n2,粘土,,,,20\n3,礫,,,,20\n");
  WriteCp932(old + "KONNYU.TXT", "1,貝殻,,,,\n");
  WriteBytes(old + "SIPCNTL.DAT", OldControl(10, 1));
  WriteBytes(old + "SIPAT.DAT", OldElement({1, 4, 3, 1, 1}) + OldElement({5, 2, 7, 3, 0}));
  WriteBytes(old + "KSPCNTL.DAT", OldControl(20, 1));
  WriteBytes(old + "KSPAT.DAT", OldElement({2, 6, 1, 1, 1}) + OldElement({10, 3, 12, 4, 0}));
  WriteCp932(root + "/drive/a/N1A.TXT",
             "  1,   1.00,0,1,1,0,0,0\n"    // 細砂: new
             "  2,   2.00,0,0,1,0,0,0\n"    // 砂: known
             "  3,   3.00,0,0,2,0,0,0\n"    // 粘土: taken over
             "  4,   4.00,0,1,1,0,0,0\n"    // 細砂 again
             "  5,   5.00,1,0,3,0,1,2\n");  // シルト混じり礫と細粘土の互層: new
  WriteCp932(root + "/drive/a/N4.TXT", "  1,   1.00,0,1\n");
  // The title sheet of "a" cuts a long datum name to 8 bytes, which the list then gains as a
  // name of its own: an append to a shared list in the middle of the run.
  WriteCp932(news + "L1.txt", "1,東京湾平均海面\n");
  WriteBytes(news + "L2.txt", "");
  WriteBytes(news + "L3.txt", "");
  // The name in L1.txt is seven characters, 14 bytes in CP932, so a cut to 8 bytes keeps 東京湾平.
  WriteCp932(root + "/drive/a/titl1.txt", "調査,,,,,,,,,,,,,,,1\n");
  WriteCp932(root + "/drive/b/N1A.TXT",
             "  1,   1.00,0,1,1,0,0,0\n"    // 細砂: known by now
             "  2,   2.00,1,1,2,0,0,0\n");  // シルト混じり細粘土: new
}

void RunConversion(FileSystem& fs, const std::string& root, const std::string& drive,
                   unsigned jobs) {
  RunObserver observer;
  RunConversion(fs, root, drive, observer, jobs);
}

void RunConversion(FileSystem& fs, const std::string& root, const std::string& drive,
                   RunObserver& observer, unsigned jobs) {
  // A fresh state for each call: a second run over the same tree knows the first one's names only
  // from the files.
  ConversionState state(fs);
  state.settingsDir = root + "/settings";
  // A failed assertion returns from this function only: the conversion is skipped and the caller
  // goes on.
  ASSERT_EQ(StartUp(state, observer), StartupResult::kReady);
  // The outcome is dropped, so a data set passed over shows only through the observer; a
  // ConversionError passes on to the caller.
  ConversionRun(state, root + "/" + drive, observer, jobs);
}

TreeSnapshot Snapshot(const std::string& root) {
  TreeSnapshot files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).string();
    // The settings name the tree's own folders and are never changed.
    if (name.rfind("settings/", 0) == 0 || name.rfind("settings\\", 0) == 0) continue;
    // Asked first because the two checks below follow links: a link to a file would otherwise be
    // recorded as that file's bytes.
    if (entry.is_symlink()) {
      files[name] = "symbolic link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      // Folders get no entry of their own, so an empty one does not show in a comparison.
      continue;
    } else if (entry.is_regular_file()) {
      files[name] = ReadBytes(entry.path().string());
    } else {
      // Not opened, as reading a FIFO without a writer would block.
      files[name] = "special file";
    }
  }
  return files;
}

void ExpectTree(const TreeSnapshot& expected, const TreeSnapshot& actual, const std::string& when) {
  for (const auto& [name, bytes] : expected) {
    auto found = actual.find(name);
    // A missing file is reported as differing too; the second loop finds the files only the actual
    // tree has.
    EXPECT_TRUE(found != actual.end() && found->second == bytes) << name << " differs " << when;
  }
  for (const auto& [name, bytes] : actual) {
    EXPECT_TRUE(expected.count(name)) << name << " is left " << when;
  }
}

}  // namespace v4::test
