// The whole sequence of a data set's steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "convert/dataset/dataset_steps.hpp"
#include "io/file_names.hpp"
#include "io/forwarding_file_system.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::DataSetTest;
using test::Lines;

// Drives ConvertDataSet over one data-set folder, from sources and lists written as small text
// files, and judges it by the files left behind. X1.txt stands for success: a failing run leaves
// X1.txt.partial in its place, and a later run that succeeds replaces that with X1.txt. The
// fixture class supplies a complete set of sources and a byte-exact picture of the folder, while a
// counting file system shows how often a source is opened. X1.txt is left out of kTargets because
// N1A.TXT alone yields it; the targets listed here need other sources.
const char* const kTargets[] = {"X11.txt", "X3.txt",   "N12.tmp", "X12.TXT", "G101.tmp", "X120.TXT",
                                "X5.txt",  "X5.hed",   "X5.hd2",  "R30.txt", "R31.txt",  "R34.txt",
                                "R35.txt", "R32.txt",  "R33.txt", "R41.txt", "X14.txt",  "R72.txt",
                                "R13.txt", "K100.TXT", "L202.txt"};

class ConvertDataSetTest : public DataSetTest {
 protected:
  // The codes in the sources must have an entry in the lists, or the conversion may stop at the
  // lookup: 250 in N11.TXT, for instance, is covered by "250,細砂" in l10.txt. A target added to
  // kTargets needs its source here, since the repeat test expects the whole array.
  void WriteWholeDataSet() {
    WriteList("l10.txt", "200,砂\n250,細砂\n");
    WriteList("L4.txt", "1,砂\n2,礫\n");
    for (const char* list : {"L13.txt", "L14.txt", "L15.txt", "L16.txt", "L19.txt"}) {
      WriteList(list, "1,ゆるい\n2,中位\n");
    }
    WriteList("L17.txt", "1,-,締まり\n");
    WriteList("L18b.txt", "1,砂\n");
    WriteData("N1A.TXT", "1,1.00,0,砂,,,,\n");
    WriteData("N11.TXT", "1,1.00,250,備考\n");
    WriteData("N3.TXT", "1,1.00,0102,01\n");
    WriteData("N3_1.txt", "1,1.00,補足\n");
    WriteData("N12.TXT", "1,1.5,地下水\n2,,確認\n");
    WriteData("G101.TXT", "1,2,記事\n");
    WriteData("N5.TXT", "1,1.00,10,30,1,2,3,4,5,6\n");
    WriteData("N5.hed", "見出し\n");
    WriteData("N5.hd2", "見出し2\n");
    for (const char* source : {"G30.TXT", "G31.TXT", "G32.TXT", "G33.TXT", "G34.TXT", "G35.TXT"}) {
      WriteData(source, "1,1.00,1,2\n");
    }
    WriteData("G41.TXT", "1,1.00,1,2,3\n");
    WriteData("G41A.txt", "1,1.00,4,5,6,7\n");
    WriteData("G41B.txt", "1,1.00,8,9\n");
    WriteData("MITUDO.TXT", "1,1.00,1.85,2.65\n");
    WriteData("G72.TXT", "1,1.00,5,1,1,x\n");
    WriteData("N13.TXT", "1,1.00,0102\n");
    WriteData("G100.TXT", "1,1.00,x\n");
    WriteData("G9033.TXT", "1,1.00,1.5,x,y,2.25\n");
  }

  // Keyed by bare file name, so two snapshots compare equal whatever order the folder is iterated
  // in. A leftover partial file or a changed source shows up as a difference too.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(fixture.dataSetDir)) {
      files[entry.path().filename().string()] = test::ReadBytes(entry.path().string());
    }
    return files;
  }
};

// l10.txt is not there either, so the N11.TXT step has to pass over its absent source without
// asking for the list.
TEST_F(ConvertDataSetTest, AFolderWithOnlyN1AGetsOnlyX1) {
  WriteData("N1A.TXT", "1,1.00,0,砂,,,,\n");
  ConvertDataSet(state);
  EXPECT_TRUE(HasData("X1.txt"));
  EXPECT_FALSE(HasData("X1.txt.partial"));
  for (const char* target : kTargets) EXPECT_FALSE(HasData(target)) << target;
}

TEST_F(ConvertDataSetTest, AFailedStepLeavesNoX1) {
  WriteData("N1A.TXT", "1,1.00,0,砂,,,,\n");
  // Code 12 needs l10.txt, which has not been written yet, so this step fails while X1 still has
  // its partial name.
  WriteData("N11.TXT", "1,1.00,12,備考\n");
  EXPECT_TRUE(test::FailsNaming([&] { ConvertDataSet(state); }, List("l10.txt")));
  EXPECT_TRUE(HasData("X1.txt.partial"));
  EXPECT_FALSE(HasData("X1.txt"));

  // The same folder is converted again with no cleanup in between. The list has no entry 12, yet
  // the expected line gives 012 the name 砂 of entry 10.
  WriteList("l10.txt", "10,砂\n");
  ConvertDataSet(state);
  EXPECT_TRUE(HasData("X1.txt"));
  EXPECT_FALSE(HasData("X1.txt.partial"));
  EXPECT_EQ(LinesOf("X11.txt"), (Lines{"  1,   1.00,012,砂,備考"}));
}

TEST_F(ConvertDataSetTest, ARangeFailureNamesItsSource) {
  // l10.txt is missing here as well, but the failure has to name N11.TXT: 40000 is refused for its
  // range before the missing list can be reported.
  WriteData("N11.TXT", "1,1.00,40000,備考\n");
  EXPECT_TRUE(test::FailsNaming([&] { ConvertDataSet(state); }, Data("N11.TXT")));
}

TEST_F(ConvertDataSetTest, ASecondConversionGivesTheSameTargets) {
  WriteWholeDataSet();
  ConvertDataSet(state);
  std::map<std::string, std::string> first = Snapshot();
  for (const char* target : kTargets) EXPECT_TRUE(first.count(target)) << target;
  // The three sources are joined by record 1 in the order G41.TXT (1,2,3), G41B.txt (8,9),
  // G41A.txt (4,5,6,7).
  EXPECT_EQ(LinesOf("R41.txt"), (Lines{"  1,   1.00,  1,  2,  3,  8,  9,  4,  5,  6,  7"}));
  ConvertDataSet(state);
  EXPECT_EQ(Snapshot(), first);
}

// The real file system, counting the opens for reading by file name.
class OpenCounting final : public ForwardingFileSystem {
 public:
  OpenCounting() : ForwardingFileSystem(SystemFileSystem()) {}
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    {
      // Counted before the real open, so an open that fails counts too. The lock covers just the
      // map and is released before the file system is called.
      std::lock_guard lock(mutex_);
      ++opens_[SplitPath(path).name];
    }
    return inner().OpenRead(path);
  }
  // A name never opened gives 0. Files of the same name in different folders share one count, and
  // the spelling must match the one used for the open.
  int Opens(const std::string& name) {
    std::lock_guard lock(mutex_);
    return opens_[name];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> opens_;
};

// The steps that read a source twice (once to look at it, once to convert it) and the copies
// read each source from the one open of the source test.
TEST_F(ConvertDataSetTest, OpensEverySourceOnce) {
  WriteWholeDataSet();
  WriteData("N6.txt", "1,B-1,01,1.0,2.5,3,12.5,1\n");
  WriteData("G40.txt", "1,G-1,2,2.0,2.5,1,2,1\n");
  WriteData("N7.txt", "1,1.10,3,1.10,2.30,a,b\n");
  for (const char* source : {"G9053.txt", "G9054.txt", "G9055.txt", "G9051.txt", "G90511.txt"}) {
    WriteData(source, "1,1.00,1.00,2,3,4\n");
  }
  WriteList("L100.txt", "1,粘土\n");
  WriteList("L23.txt", "1,粘性土,a,b\n");
  WriteOldList("L9.txt", "1,粘土\n");
  WriteOldList("L22.txt", "1,粘土\n");
  WriteOldList("L8.txt", "3,砂質土,0\n");
  OpenCounting counting;
  // The state is tied to its file system at construction, so the counting one needs a state of its
  // own, pointed at the fixture's directories.
  ConversionState counted(counting);
  counted.settingsDir = state.settingsDir;
  counted.newPatternDir = state.newPatternDir;
  counted.oldPatternDir = state.oldPatternDir;
  counted.dataSetDir = state.dataSetDir;
  ConvertDataSet(counted);
  // Shows that the steps really ran before their opens are judged.
  for (const char* target :
       {"X6.txt", "X7.txt", "L200.txt", "L201.txt", "X12.TXT", "X120.TXT", "X5.hed", "K100.TXT"}) {
    EXPECT_TRUE(HasData(target)) << target;
  }
  for (const char* source :
       {"N1A.TXT", "N12.TXT", "G101.TXT", "N5.TXT", "N5.hed", "N5.hd2", "N6.txt", "G40.txt",
        "N7.txt", "G9053.txt", "G9054.txt", "G9055.txt", "G9051.txt", "G90511.txt", "G100.TXT"}) {
    // Exactly 1 also catches a source that was never read.
    EXPECT_EQ(counting.Opens(source), 1) << source;
  }
}

}  // namespace
}  // namespace v4
