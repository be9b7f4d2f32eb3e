// A KS pattern set whose "KSPAT.DAT" lacks records that "KSPCNTL.DAT" names (the file gone,
// emptied or cut short) is not extended: a new pattern would take those records too. The run
// ends with one line naming the control record and both files, and no dictionary, pattern file
// or file the data sets had changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "io/errors.hpp"
#include "io/path_form.hpp"
#include "pattern/run_tree.hpp"
#include "support/pattern_records.hpp"

namespace v4 {
namespace {

using test::Control;
using test::Element;
using test::TempDir;

// A name of a test::Snapshot, with the system's separators.
std::string SnapshotName(const char* name) {
  return std::filesystem::path(name).make_preferred().string();
}

std::string WithRoot(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) {
    text.replace(at, 6, root);
  }
  // The messages name files in the system's form; the texts hold no other separator.
  return NativePath(text);
}

// The run tree with a pattern set in which no pattern moves for the new ones (every number is
// below the first new one), so that only the check of all control records can stop the run.
// The title sheet of "a" is gone, so that its title sheets add no name to "L1.txt".
void BuildTree(const std::string& root) {
  test::BuildRunTree(root);
  std::remove((root + "/drive/a/titl1.txt").c_str());
  test::WriteBytes(root + "/new/KSPCNTL.DAT", Control(1, 1, 1000) + Control(2, 3, 1001));
}

TEST(DamagedPatternSet, IsNotExtendedAndTheRunFailsBeforeItWritesAName) {
  const std::string three =
      Element({1, 1, 1, 0, 1}) + Element({2, 2, 2, 0, 1}) + Element({3, 3, 3, 0, 1});
  struct Case {
    const char* what;
    const char* elements;  // nullptr: "KSPAT.DAT" is absent
    std::string elementBytes;
    std::string control;  // empty: that of BuildTree
    const char* message;
  } cases[] = {
      {"KSPAT.DAT absent", nullptr, "", "",
       "control record 1 of \"{root}/new/KSPCNTL.DAT\" names element records 1 to 1, but "
       "\"{root}/new/KSPAT.DAT\" is empty or absent"},
      {"KSPAT.DAT empty", "KSPAT.DAT", "", "",
       "control record 1 of \"{root}/new/KSPCNTL.DAT\" names element records 1 to 1, but "
       "\"{root}/new/KSPAT.DAT\" is empty or absent"},
      {"KSPAT.DAT cut short by a record", "KSPAT.DAT", three.substr(0, 20), "",
       "control record 2 of \"{root}/new/KSPCNTL.DAT\" names element records 2 to 3, but "
       "\"{root}/new/KSPAT.DAT\" holds 2"},
      {"KSPAT.DAT cut short inside a record", "KSPAT.DAT", three.substr(0, 25), "",
       "control record 2 of \"{root}/new/KSPCNTL.DAT\" names element records 2 to 3, but "
       "\"{root}/new/KSPAT.DAT\" holds 2"},
      {"a name spelled in lower case", "kspat.dat", three.substr(0, 10), "",
       "control record 2 of \"{root}/new/KSPCNTL.DAT\" names element records 2 to 3, but "
       "\"{root}/new/kspat.dat\" holds 1"},
      {"a range that begins before record 1", "KSPAT.DAT", three,
       Control(0, 1, 1000) + Control(2, 3, 1001),
       "control record 1 of \"{root}/new/KSPCNTL.DAT\" names element records 0 to 1, but "
       "\"{root}/new/KSPAT.DAT\" begins with record 1"},
      {"the first bad record is named, behind empty ones", "KSPAT.DAT", three.substr(0, 10),
       Control(1, 0, 900) + Control(1, 1, 1000) + Control(2, 1, 1001) + Control(2, 2, 1002) +
           Control(3, 3, 1003),
       "control record 4 of \"{root}/new/KSPCNTL.DAT\" names element records 2 to 2, but "
       "\"{root}/new/KSPAT.DAT\" holds 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    BuildTree(dir.path());
    std::remove((dir / "new/KSPAT.DAT").c_str());
    if (c.elements != nullptr) test::WriteBytes(dir / "new/" + c.elements, c.elementBytes);
    if (!c.control.empty()) test::WriteBytes(dir / "new/KSPCNTL.DAT", c.control);
    const test::TreeSnapshot before = test::Snapshot(dir.path());
    std::string message;
    try {
      test::RunConversion(SystemFileSystem(), dir.path());
    } catch (const ConversionError& error) {
      message = error.what();
    }
    EXPECT_EQ(message, WithRoot(c.message, dir.path()));
    // Only the title sheets of "a", the step before its layers, are written, and the marker
    // its layers begin, without a line (as any failure of the layers leaves it), and the run's
    // hold on the pattern directory are left; no dictionary, pattern file or other file of a
    // data set is written, changed or left.
    test::TreeSnapshot after = test::Snapshot(dir.path());
    for (const char* written : {"drive/a/titl01.txt", "drive/a/titl02.txt", "drive/a/titl03.txt"}) {
      EXPECT_EQ(after.erase(SnapshotName(written)), 1u) << written;
    }
    EXPECT_EQ(after[SnapshotName("drive/a/X1.txt.partial")], "");
    after.erase(SnapshotName("drive/a/X1.txt.partial"));
    after.erase(SnapshotName("new/V4CONVERT.LCK"));
    test::ExpectTree(before, after, "after the run");
  }
}

TEST(DamagedPatternSet, EmptyPatternsAnywhereInTheControlFileAreNoDamage) {
  // Empty ranges (the last record one before the first) at the start, in the middle, behind
  // the last element record and far behind it, before record 1, and among the patterns that
  // move for the new ones; and a set of nothing but empty patterns without any element record.
  const std::string two = Element({1, 1, 1, 0, 1}) + Element({2, 2, 2, 0, 1});
  // The records of the new patterns, as a run appends them to the set of BuildTree.
  std::string added;
  {
    TempDir dir;
    BuildTree(dir.path());
    test::RunConversion(SystemFileSystem(), dir.path());
    added = test::ReadBytes(dir / "new/KSPAT.DAT").substr(3 * 10);
    ASSERT_EQ(test::ReadBytes(dir / "new/KSPCNTL.DAT").size(), 5u * 34);
  }
  struct Case {
    const char* what;
    const char* elements;  // nullptr: "KSPAT.DAT" is absent
    std::string elementBytes;
    std::string control;
    bool moving;  // the last control record moves for the new patterns
  } cases[] = {
      {"empty ranges among full ones", "KSPAT.DAT", two,
       Control(1, 0, 900) + Control(0, -1, 950) + Control(1, 1, 1000) + Control(2, 1, 1001) +
           Control(2, 2, 1002) + Control(3, 2, 1003) + Control(200000000, 199999999, 1004) +
           Control(3, 2, 4000),
       true},
      {"only empty patterns, KSPAT.DAT empty", "KSPAT.DAT", "",
       Control(1, 0, 1000) + Control(1, 0, 1001), false},
      {"only empty patterns, KSPAT.DAT absent", nullptr, "",
       Control(1, 0, 1000) + Control(1, 0, 1001), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    BuildTree(dir.path());
    std::remove((dir / "new/KSPAT.DAT").c_str());
    if (c.elements != nullptr) test::WriteBytes(dir / "new/" + c.elements, c.elementBytes);
    test::WriteBytes(dir / "new/KSPCNTL.DAT", c.control);
    test::RunConversion(SystemFileSystem(), dir.path());
    EXPECT_TRUE(test::Exists(dir / "drive/a/X1.txt"));
    EXPECT_TRUE(test::Exists(dir / "drive/b/X1.txt"));
    // Every record the set had stays where it was and the new ones follow (only the empty
    // pattern 4000 moves behind them).
    EXPECT_EQ(test::ReadBytes(dir / "new/KSPAT.DAT"), c.elementBytes + added);
    const std::string control = test::ReadBytes(dir / "new/KSPCNTL.DAT");
    ASSERT_EQ(control.size(), c.control.size() + 3 * 34);
    const std::size_t kept = c.control.size() - (c.moving ? 34 : 0);
    EXPECT_EQ(control.substr(0, kept), c.control.substr(0, kept));
  }
}

}  // namespace
}  // namespace v4
