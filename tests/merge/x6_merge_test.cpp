#include <gtest/gtest.h>

#include <cstdio>

#include "convert/merge/merged_tables.hpp"
#include "cross/table_lines.hpp"
#include "io/errors.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::kBlank9;
using test::ReadLines;
using test::SplitFields;
using test::TempDir;
using test::WriteCp932;

const std::string kFlag = "        1";

// The fields of an "X6.txt" line: 1 to 8 as given, and the flag columns, each column c (1 to
// 20) given as its number text and entry text, the others empty with nine blanks.
std::string X6Line(const std::vector<std::string>& head,
                   const std::map<int, std::pair<std::string, std::string>>& flagged) {
  std::map<int, std::string> fields;
  for (std::size_t n = 0; n < head.size(); ++n) fields[static_cast<int>(n) + 1] = head[n];
  for (int c = 1; c <= 20; ++c) {
    auto found = flagged.find(c);
    fields[48 + c] = found == flagged.end() ? kBlank9 : kFlag;
    if (found != flagged.end()) {
      fields[8 + c] = found->second.first;
      fields[28 + c] = found->second.second;
    }
  }
  return test::TableLine(68, fields);
}

class FlaggedRecords : public test::ConversionTest {
 protected:
  FlaggedRecords() {
    WriteCp932(NewList("L100.txt"),
               "1,\n2,粘土混じり\n3,砂混じり\n4,礫混じり\n5,有機物混じり\n6,貝殻片混じり\n");
    WriteCp932(NewList("L23.txt"), "1,粘性土,a,b\n01,重複,a,b\n2,砂質土,a,b\n");
    // Positions 1 to 15 of "N6.txt": position 4 is in no entry, position 5 is empty.
    WriteCp932(OldList("L9.txt"),
               "1,粘土\n2,砂\n3,礫\n4,木片\n5,\n6,混じり\n7,有機物\n8,a\n9,b\n10,c\n11,d\n"
               "12,e\n13,f\n14,g\n15,h\n16,砂\n");
    // Only three positions for "G40.txt".
    WriteCp932(OldList("L22.txt"), "1,貝殻\n2,砂\n3,有機物\n");
  }
  std::string NewList(const std::string& name) const { return fixture_.newPatternDir + name; }
  std::string OldList(const std::string& name) const { return fixture_.oldPatternDir + name; }
  std::vector<std::string> X6Lines() { return ReadLines(DataFile("X6.txt")); }
};

TEST_F(FlaggedRecords, MergesBothTablesByKeyWithAColumnPerFlaggedEntry) {
  WriteCp932(DataFile("N6.txt"),
             "1,B-1,01,1.0,2.5,3,12.5,100010\n"
             "2,B-2,9,3.0,3.75,4,5,001000\n");
  WriteCp932(DataFile("G40.txt"),
             "1,G-1,2,2.0,2.5,1,2,110\n"
             "2,G-2,1,3.0,3.5,1,2,000100000000000\n");
  MergeFlaggedRecords(state_);
  // The entries 2, 3, 4 and 6 are flagged in the data set: columns 1 to 4. Positions 1 and 5
  // of the first record both stand for entry 2; position 4 of a G40 record lies beyond the
  // items of "L22.txt".
  EXPECT_EQ(X6Lines(),
            (std::vector<std::string>{
                X6Line({"  1", "B-1", "01", "粘性土", "   1.00", "   2.50", "  3", "2.5"},
                       {{1, {" 2", "粘土混じり"}}}),
                X6Line({"  2", "G-1", "2", "砂質土", "   2.00", "   2.50", "  1", "  2"},
                       {{2, {" 3", "砂混じり"}}, {4, {" 6", "貝殻片混じり"}}}),
                X6Line({"  3", "B-2", "9", "", "   3.00", "   3.75", "  4", "  5"},
                       {{3, {" 4", "礫混じり"}}}),
                X6Line({"  4", "G-2", "1", "粘性土", "   3.00", "   3.50", "  1", "  2"}, {}),
            }));
  EXPECT_TRUE(test::Exists(DataFile("N6.txt")));
  EXPECT_TRUE(test::Exists(DataFile("G40.txt")));
}

TEST_F(FlaggedRecords, ReadsTheFlagsFromFieldEightTrimmedToFifteenCharacters) {
  struct Case {
    const char* flags;
    std::map<int, std::pair<std::string, std::string>> flagged;
  } cases[] = {
      {"\"  1  \"", {{1, {" 2", "粘土混じり"}}}},
      {"\"  0000000000000001\"", {}},  // the 16th character is no flag
      {"0001", {}},                    // an item in no entry
      {"000001", {{1, {" 2", "粘土混じり"}}}},
      {"0000001", {{3, {" 5", "有機物混じり"}}}},
      {"2x1", {{2, {" 4", "礫混じり"}}}},  // only "1" sets a flag
  };
  std::string n6;
  int key = 0;
  for (const Case& c : cases) n6 += "1,a,3," + std::to_string(++key) + ",0,0,0," + c.flags + "\n";
  WriteCp932(DataFile("N6.txt"), n6);
  MergeFlaggedRecords(state_);
  std::vector<std::string> lines = X6Lines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string number = std::string("  ") + std::to_string(i + 1);
    EXPECT_EQ(lines[i], X6Line({number, "a", "3", "", "   " + std::to_string(i + 1) + ".00",
                                "   0.00", "  0", "  0"},
                               cases[i].flagged))
        << cases[i].flags;
  }
}

TEST_F(FlaggedRecords, ShowsTheFirstTwentyEntriesMetInAscendingOrder) {
  // "L100.txt" with more than 100 entries; "N6.txt" flags stand for entries 100 to 114,
  // "G40.txt" flags for 11 to 25, of which only the first five met still get a column.
  std::string l100;
  for (int n = 1; n <= 150; ++n) l100 += std::to_string(n) + ",区分" + std::to_string(n) + "号\n";
  WriteCp932(NewList("L100.txt"), l100);
  std::string l9;
  std::string l22;
  for (int p = 1; p <= 15; ++p) {
    l9 += std::to_string(p) + ",区分" + std::to_string(99 + p) + "号\n";
    l22 += std::to_string(p) + ",区分" + std::to_string(10 + p) + "号\n";
  }
  WriteCp932(OldList("L9.txt"), l9);
  WriteCp932(OldList("L22.txt"), l22);
  WriteCp932(DataFile("N6.txt"), "1,a,3,1,0,0,0,111111111111111\n");
  WriteCp932(DataFile("G40.txt"), "1,a,3,2,0,0,0,111111111111111\n");
  MergeFlaggedRecords(state_);
  std::vector<std::string> lines = X6Lines();
  ASSERT_EQ(lines.size(), 2u);
  std::map<int, std::pair<std::string, std::string>> first;
  std::map<int, std::pair<std::string, std::string>> second;
  for (int c = 1; c <= 5; ++c)
    second[c] = {std::to_string(10 + c), "区分" + std::to_string(10 + c) + "号"};
  for (int c = 6; c <= 20; ++c) {
    std::string number = std::to_string(94 + c);
    first[c] = {number.substr(number.size() - 2), "区分" + number + "号"};
  }
  EXPECT_EQ(lines[0], X6Line({"  1", "a", "3", "", "   1.00", "   0.00", "  0", "  0"}, first));
  EXPECT_EQ(lines[1], X6Line({"  2", "a", "3", "", "   2.00", "   0.00", "  0", "  0"}, second));
  EXPECT_EQ(SplitFields(lines[0])[14], "00");  // entry 100
}

TEST_F(FlaggedRecords, MergesReadingEachSourceOneRecordAhead) {
  struct Case {
    const char* name;
    const char* n6;
    const char* g40;
    std::vector<std::string> order;  // field 2 of the lines
  } cases[] = {
      // The last N6 record waits over three G40 keys and comes in its turn.
      {"waiting",
       "1,N1,1,1,0,0,0,0\n1,N10,1,10,0,0,0,0\n",
       "1,G2,1,2,0,0,0,0\n1,G3,1,3,0,0,0,0\n1,G4,1,4,0,0,0,0\n",
       {"N1", "G2", "G3", "G4", "N10"}},
      // Key 2 after 3 waits for good and blocks key 5 behind it; a repeated key blocks too.
      {"blocked",
       "1,N1,1,1,0,0,0,0\n1,N3,1,3,0,0,0,0\n1,N2,1,2,0,0,0,0\n1,N5,1,5,0,0,0,0\n",
       "1,G1,1,1,0,0,0,0\n1,G1b,1,1,0,0,0,0\n1,G5,1,5,0,0,0,0\n",
       {"N1", "G1", "N3"}},
  };
  for (const Case& c : cases) {
    WriteCp932(DataFile("N6.txt"), c.n6);
    WriteCp932(DataFile("G40.txt"), c.g40);
    MergeFlaggedRecords(state_);
    std::vector<std::string> order;
    for (const std::string& line : X6Lines()) order.push_back(SplitFields(line)[2]);
    EXPECT_EQ(order, c.order) << c.name;
  }
}

TEST_F(FlaggedRecords, NumbersLinesOverBothSourcesInThreeCharacters) {
  std::string n6;
  std::string g40;
  for (int key = 1; key <= 1001; ++key) {
    (key % 2 == 0 ? g40 : n6) += "1,a,2," + std::to_string(key) + ",0,0,0,1\n";
  }
  WriteCp932(DataFile("N6.txt"), n6);
  WriteCp932(DataFile("G40.txt"), g40);
  MergeFlaggedRecords(state_);
  std::vector<std::string> lines = X6Lines();
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(SplitFields(lines[998])[1], "999");
  EXPECT_EQ(SplitFields(lines[999])[1], "000");
  EXPECT_EQ(SplitFields(lines[1000])[1], "001");
  EXPECT_EQ(SplitFields(lines[1000])[5], "1001.00");
  EXPECT_EQ(SplitFields(lines[1000])[4], "砂質土");
}

TEST_F(FlaggedRecords, EndsQuietlyWithoutSourcesOrOldPatternSetting) {
  WriteCp932(DataFile("X6.txt"), "earlier\n");
  // No setting, and both sources absent or empty: the empty one is deleted all the same.
  WriteCp932(fixture_.settingsDir + "/Patdat.ini", "[PATDAT]\n");
  test::WriteBytes(DataFile("n6.TXT"), "");
  MergeFlaggedRecords(state_);
  EXPECT_FALSE(test::Exists(DataFile("n6.TXT")));
  EXPECT_EQ(test::ReadCp932(DataFile("X6.txt")), "earlier\n");

  // No setting and one source with data: nothing is read, written or deleted.
  test::WriteBytes(DataFile("N6.txt"), "");
  WriteCp932(DataFile("G40.txt"), "1,a,1,1,0,0,0,1\n");
  MergeFlaggedRecords(state_);
  EXPECT_TRUE(test::Exists(DataFile("N6.txt")));
  EXPECT_EQ(test::ReadCp932(DataFile("X6.txt")), "earlier\n");

  // With the setting the empty source is deleted and the other converted.
  WriteCp932(fixture_.settingsDir + "/Patdat.ini", "[PATDAT]\n" + fixture_.oldPatternDir + "\n");
  MergeFlaggedRecords(state_);
  EXPECT_FALSE(test::Exists(DataFile("N6.txt")));
  EXPECT_EQ(X6Lines().size(), 1u);
}

TEST_F(FlaggedRecords, NeedsEveryReferenceList) {
  for (const std::string& list :
       {OldList("L9.txt"), OldList("L22.txt"), NewList("L100.txt"), NewList("L23.txt")}) {
    TempDir root;
    test::StateFixture fixture(root);
    for (const char* name : {"L9.txt", "L22.txt"}) {
      test::WriteBytes(fixture.oldPatternDir + name, test::ReadBytes(OldList(name)));
    }
    for (const char* name : {"L100.txt", "L23.txt"}) {
      test::WriteBytes(fixture.newPatternDir + name, test::ReadBytes(NewList(name)));
    }
    std::string missing = SplitPath(list).name;
    std::string missing_path =
        (missing == "L9.txt" || missing == "L22.txt" ? fixture.oldPatternDir
                                                     : fixture.newPatternDir) +
        missing;
    std::remove(missing_path.c_str());
    WriteCp932(fixture.dataSetDir + "/G40.txt", "1,a,1,1,0,0,0,1\n");
    try {
      MergeFlaggedRecords(fixture.state);
      ADD_FAILURE() << "no failure without " << missing;
    } catch (const ConversionError& error) {
      EXPECT_NE(std::string(error.what()).find(missing_path), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace v4
