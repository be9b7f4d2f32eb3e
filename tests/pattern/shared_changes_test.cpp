// Units of the shared files that cost what changed: a data set's registrations make one
// unit, each file is written from the first byte that changed, and the journal is
// finished from whatever stage an interrupted writing reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/forwarding_file_system.hpp"
#include "pattern/dictionary_changes.hpp"
#include "pattern/layer_pattern.hpp"
#include "pattern/recovery.hpp"
#include "pattern/run_tree.hpp"
#include "pattern/shared_copies.hpp"
#include "support/change_hook_file_system.hpp"
#include "support/pattern_records.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::Cp;
using test::TempDir;
using Files = std::map<std::string, std::string>;

const ComponentPatterns kNoPatterns{};
constexpr const char* kSharedNames[] = {"KISHITU.TXT", "XKISHITU.TXT", "KSPAT.DAT", "KSPCNTL.DAT"};

// The files of a folder by name.
Files FilesOf(const std::string& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(dir))) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = test::ReadBytes(entry.path().string());
    }
  }
  return files;
}

std::size_t CommonPrefixLength(const std::string& a, const std::string& b) {
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                  a.begin());
}

// Notes the opens for writing and the renames the conversion makes.
class Watched final : public ForwardingFileSystem {
 public:
  Watched() : ForwardingFileSystem(SystemFileSystem()) {}
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override {
    wholeWrites.push_back(SplitPath(path).name);
    return inner().OpenWrite(path, mode);
  }
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path,
                                               std::int64_t keep) override {
    kept[SplitPath(path).name].push_back(keep);
    return inner().OpenWriteKeeping(path, keep);
  }
  void Rename(const std::string& from, const std::string& to) override {
    renames.push_back(SplitPath(from).name + " > " + SplitPath(to).name);
    inner().Rename(from, to);
  }
  std::vector<std::string> wholeWrites;
  std::map<std::string, std::vector<std::int64_t>> kept;  // by file: the bytes each open kept
  std::vector<std::string> renames;
};

struct DataSetCase {
  const char* name;
  const char* kishitu;   // UTF-8, "\n" a CR LF; nullptr: no file
  const char* xkishitu;  // as written, bytes
  std::vector<const char16_t*> layers;
  bool lastFails = false;  // the last layer fails (its name cannot be written)
};

void PrintTo(const DataSetCase& c, std::ostream* out) { *out << c.name; }

class DataSetChange : public ::testing::TestWithParam<DataSetCase> {
 protected:
  void Prepare(const test::StateFixture& fixture) const {
    const DataSetCase& c = GetParam();
    const std::string& p = fixture.newPatternDir;
    if (c.kishitu != nullptr) test::WriteCp932(p + "KISHITU.TXT", c.kishitu);
    if (c.xkishitu != nullptr) test::WriteBytes(p + "XKISHITU.TXT", Cp(c.xkishitu));
    test::WriteBytes(p + "KSPAT.DAT",
                     test::Element({1, 1, 1, 1, 1}) + test::Element({2, 2, 2, 2, 2}));
    test::WriteBytes(p + "KSPCNTL.DAT", test::Control(1, 1, 1000) + test::Control(2, 2, 4000));
  }
};

// The same files as writing each registration at once, from one journal, each file opened once
// and written from the first byte that changed (KISHITU.TXT appended to).
TEST_P(DataSetChange, IsOneJournalWritingEachFileFromWhereItChanged) {
  const DataSetCase& c = GetParam();
  TempDir one_by_one_dir;
  test::StateFixture one_by_one(one_by_one_dir);
  Prepare(one_by_one);
  for (std::size_t i = 0; i < c.layers.size(); ++i) {
    try {
      ConvertLayerPattern(one_by_one.state, c.layers[i], 0, kNoPatterns);
    } catch (const ConversionError&) {
      ASSERT_TRUE(c.lastFails && i + 1 == c.layers.size()) << "layer " << i;
    }
  }
  const Files expected = FilesOf(one_by_one.newPatternDir);

  TempDir dir;
  test::StateFixture fixture(dir);
  Prepare(fixture);
  const Files before = FilesOf(fixture.newPatternDir);
  Watched fs;
  ConversionState state(fs);
  state.settingsDir = fixture.settingsDir;
  state.newPatternDir = fixture.newPatternDir;
  state.oldPatternDir = fixture.oldPatternDir;
  {
    SharedChangeCollection collection(state);
    bool failed = false;
    try {
      for (const char16_t* layer : c.layers) ConvertLayerPattern(state, layer, 0, kNoPatterns);
    } catch (const ConversionError&) {
      failed = true;
      collection.WriteAfterFailure();
    }
    EXPECT_EQ(failed, c.lastFails);
    // Nothing is written before the data set's layers are done.
    if (!failed) {
      EXPECT_EQ(FilesOf(fixture.newPatternDir), before);
      collection.Write();
    }
  }
  const Files after = FilesOf(fixture.newPatternDir);
  EXPECT_EQ(after, expected);

  const bool changed = after != before;
  EXPECT_EQ(fs.renames, changed ? std::vector<std::string>{"V4CONVERT.JNL.TMP > V4CONVERT.JNL"}
                                : std::vector<std::string>{});
  EXPECT_EQ(fs.wholeWrites,
            changed ? std::vector<std::string>{"V4CONVERT.JNL.TMP"} : std::vector<std::string>{});
  for (const char* name : kSharedNames) {
    const auto was = before.find(name);
    const std::string old_bytes = was == before.end() ? "" : was->second;
    const auto now = after.find(name);
    const bool differs = now != after.end() && (was == before.end() || now->second != old_bytes);
    std::vector<std::int64_t> kept;
    if (differs)
      kept.push_back(static_cast<std::int64_t>(CommonPrefixLength(old_bytes, now->second)));
    EXPECT_EQ(fs.kept[name], kept) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataSetChange,
    ::testing::Values(DataSetCase{"NewNamesAppendedBehindTheLastCode",
                                  "0001,砂,,,,1\n",
                                  "1000,礫,    ,    ,    ,1000\r\n",
                                  {u"粘土", u"砂", u"シルト", u"粘土"}},
                      DataSetCase{"NewNamesInsertedBeforeCode4000",
                                  nullptr,
                                  "1000,礫,    ,    ,    ,1000\r\n4000,特殊,    ,    ,    ,4000\r\n"
                                  "4001,特殊2,    ,    ,    ,4000\r\n",
                                  {u"粘土", u"シルト"}},
                      DataSetCase{"ANameTakenOverBetweenNewOnes",
                                  "0001,砂,,,,1\n",
                                  "1000,礫,    ,    ,    ,1000\r\n",
                                  {u"粘土", u"礫", u"シルト"}},
                      DataSetCase{"ADictionaryNotWrittenAsItsLinesIsWrittenWhole",
                                  "0001,砂,,,,1",
                                  "1000,礫,    ,    ,    ,1000\n\n4000,特殊,    ,    ,    ,4000",
                                  {u"粘土", u"シルト"}},
                      DataSetCase{
                          "KnownNamesChangeNothing", "0001,砂,,,,1\n", nullptr, {u"砂", u"  "}},
                      DataSetCase{"AFailingLayerKeepsWhatCameBefore",
                                  "0001,砂,,,,1\n",
                                  nullptr,
                                  {u"粘土", u"礫", u"砂,\"礫"},
                                  true}),
    [](const auto& row) { return std::string(row.param.name); });

// Ends the writing at the n-th call that changes a file, as a killed run does; `recorded` is
// set once the unit's journal is about to take its name and the writing goes on.
struct Cut {};
test::ChangeHookFileSystem CutAt(long n, bool& recorded) {
  return test::ChangeHookFileSystem(SystemFileSystem(),
                                    [n, changes = 0L, &recorded](const std::string& path) mutable {
                                      if (++changes == n) throw Cut{};
                                      recorded = recorded || SplitPath(path).name == kJournalName;
                                    });
}

// A unit of three files: one appended to, one written from its middle, one created.
struct JournaledUnit {
  Files before{{"KISHITU.TXT", "0001,a\r\n"}, {"KSPAT.DAT", "0123456789"}};
  Files after{{"KISHITU.TXT", "0001,a\r\n1000,b\r\n"},
              {"KSPAT.DAT", "01234xyz"},
              {"XKISHITU.TXT", "1000,b\r\n"}};
  SharedFileUnit Unit(const std::string& dir) const {
    SharedFileUnit unit{"a change", {}};
    for (const auto& [name, bytes] : after) {
      const auto was = before.find(name);
      const std::size_t head = was == before.end() ? 0 : CommonPrefixLength(was->second, bytes);
      unit.writes.push_back({dir + name, head, bytes.substr(head)});
    }
    return unit;
  }
};

void WriteFiles(const std::string& dir, const Files& files) {
  for (const auto& [name, bytes] : files) test::WriteBytes(dir + name, bytes);
}

// The writing cut short at every call that changes a file, and the recovery: the files are as
// before while the journal has not taken its name yet, as after once it has.
TEST(JournaledUnit, IsFinishedFromAnyStageTheWritingReached) {
  const JournaledUnit change;
  long cuts = 0;
  for (long n = 1;; ++n) {
    TempDir dir;
    test::StateFixture fixture(dir);
    WriteFiles(fixture.newPatternDir, change.before);
    bool recorded = false;  // the journal has taken its name: the unit counts as made
    test::ChangeHookFileSystem fs = CutAt(n, recorded);
    ConversionState state(fs);
    state.newPatternDir = fixture.newPatternDir;
    bool cut = false;
    try {
      CommitSharedFileUnit(state, change.Unit(fixture.newPatternDir));
    } catch (const Cut&) {
      cut = true;
    }
    if (!cut) break;
    ++cuts;
    RecoverSharedFiles(fixture.state);
    EXPECT_EQ(FilesOf(fixture.newPatternDir), recorded ? change.after : change.before)
        << "cut at change " << n;
    // A second recovery finds nothing to do.
    RecoverSharedFiles(fixture.state);
    EXPECT_EQ(FilesOf(fixture.newPatternDir), recorded ? change.after : change.before);
    if (HasFailure()) break;
  }
  // The journal, its rename and folder sync, then three files opened, written, synced, closed.
  EXPECT_GT(cuts, 12);
}

// A journal of the form earlier versions wrote: the files written whole under temporary names,
// renamed over theirs.
TEST(JournaledUnit, OfTheEarlierFormIsStillFinished) {
  TempDir dir;
  test::StateFixture fixture(dir);
  const std::string p = fixture.newPatternDir;
  test::WriteBytes(p + "KISHITU.TXT", "old k");
  test::WriteBytes(p + "KSPAT.DAT", "new e");  // its temporary had taken its name already
  test::WriteBytes(p + "KISHITU.TXT.v4new", "new k");
  test::WriteBytes(p + kJournalName,
                   "v4convert shared-file change\nnew soil name\n"
                   "rename\tKISHITU.TXT.v4new\tKISHITU.TXT\n"
                   "rename\tKSPAT.DAT.v4new\tKSPAT.DAT\nend\n");
  RecoverSharedFiles(fixture.state);
  EXPECT_EQ(FilesOf(p), (Files{{"KISHITU.TXT", "new k"}, {"KSPAT.DAT", "new e"}}));
}

// A file shorter than the head the journal keeps of it was changed by something else since:
// the recovery fails naming it and changes no file.
TEST(JournaledUnit, AFileShorterThanItsHeadIsRefused) {
  const JournaledUnit change;
  TempDir dir;
  test::StateFixture fixture(dir);
  const std::string p = fixture.newPatternDir;
  WriteFiles(p, change.before);
  {
    // Cut at the first open of a shared file (after the journal's open, write, sync, close,
    // rename and folder sync): the journal is there, no file written yet.
    bool recorded = false;
    test::ChangeHookFileSystem fs = CutAt(7, recorded);
    ConversionState state(fs);
    state.newPatternDir = p;
    EXPECT_THROW(CommitSharedFileUnit(state, change.Unit(p)), Cut);
  }
  ASSERT_TRUE(test::Exists(p + kJournalName));
  test::WriteBytes(p + "KSPAT.DAT", "012");
  const Files left = FilesOf(p);
  EXPECT_TRUE(test::FailsNaming([&] { RecoverSharedFiles(fixture.state); }, p + "KSPAT.DAT",
                                "3 bytes, fewer than the 5 it keeps"));
  EXPECT_EQ(FilesOf(p), left);
}

// Counts the change records that take their names, from any thread.
class RecordsCounted final : public ForwardingFileSystem {
 public:
  RecordsCounted() : ForwardingFileSystem(SystemFileSystem()) {}
  void Rename(const std::string& from, const std::string& to) override {
    inner().Rename(from, to);
    if (SplitPath(to).name == kJournalName) ++records;
  }
  std::atomic<int> records = 0;
};

// The registrations of data sets flushed together are one change of the shared files: in the
// run tree, "a" and "b" are converted without a flush between them, and register names each.
TEST(DataSetsFlushedTogether, WriteTheirRegistrationsAsOneChange) {
  TempDir reference;
  test::BuildRunTree(reference.path());
  test::RunConversion(SystemFileSystem(), reference.path());
  for (unsigned jobs : {1u, 4u}) {
    TempDir dir;
    test::BuildRunTree(dir.path());
    RecordsCounted fs;
    test::RunConversion(fs, dir.path(), "drive", jobs);
    EXPECT_EQ(fs.records, 1) << jobs << " jobs";
    test::ExpectTree(test::Snapshot(reference.path()), test::Snapshot(dir.path()),
                     "with " + std::to_string(jobs) + " jobs");
  }
  EXPECT_EQ(test::ReadLines(reference / "new/XKISHITU.TXT").size(), 5u);
}

// The append of a line read from the last record only gives what making the whole content
// ready for the append gives.
TEST(AppendedLine, IsTheAppendOfTheWholeContent) {
  const char* contents[] = {
      "",
      "   \r\n\r\n",
      "0001,a,,,,1\r\n",
      "0001,a,,,,1",
      "0001,a,,,,1\r\n\r\n  \r\n\x1A",
      "0001,a,,,,1\r\n0002,b,,\r\n",
      "0001,a,,,,1\r\n0002,b,,,,2,\r\n",
      "0001,a,,,,1\r\n0002,\"b,\r\nc\",,,,2\r\n",
      "0001,a,,,,1\r\n0002,b\r\n,,,,2\r\n",
      "0001,a,,,,1\r0002,b,,,,2\r",
      "0001,a,,,,1\n0002,b,,,,2 \t",
  };
  const std::string line = "1000,new,,,,1000\r\n";
  for (const char* content : contents) {
    SoilNameDictionary dictionary;
    dictionary.Adopt("KISHITU.TXT", content);
    const SharedFileWrite write = AppendedLine(dictionary, line);
    const std::string whole = ContentBeforeAppend(content, 6) + line;
    ASSERT_LE(write.head, std::string(content).size()) << content;
    EXPECT_EQ(std::string(content).substr(0, write.head) + write.bytes, whole) << content;
    EXPECT_EQ(write.head, CommonPrefixLength(content, whole)) << content;
  }
}

}  // namespace
}  // namespace v4
