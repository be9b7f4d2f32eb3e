/*
 * Runs ConvertN7ToX7 on small files in a temp folder and checks the "X7.txt" it leaves. A record's
 * code picks one of ten column groups: group g has the code in fields 7+2g and 8+2g, its name from
 * "L8.txt" twenty fields further on, and the record's last two texts forty further on. The known
 * codes are numbered in ascending order, so a record's columns depend on the other records of the
 * file. The remaining tests cover the depth difference, cut or absent input, and which file a
 * failure names.
 */
#include <gtest/gtest.h>

#include "convert/cross/cross_tables.hpp"
#include "cross/table_lines.hpp"
#include "io/errors.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::ReadLines;
using test::SplitFields;
using test::TableLine;
using test::WriteCp932;

// The constructor writes "L8.txt" before each test body, with its codes out of order and code 7
// listed twice. A test that needs another list overwrites or removes the file.
class N7ToX7 : public test::DataSetTest {
 protected:
  N7ToX7() {
    WriteCp932(fixture.oldPatternDir + "L8.txt",
               "12,礫質土,0\n3,砂質土,0\n7,粘性土,0\n5,シルト,0\n123,腐植土,0\n7,重複,0\n");
  }
  std::vector<std::string> X7Lines() { return ReadLines(Data("X7.txt")); }
};

TEST_F(N7ToX7, WritesOneLineOfSixtyEightFieldsPerRecordWithTheGroupOfItsCode) {
  // Code 7 comes twice and must take one group only, so that 3, 7 and 12 fill three groups from
  // four records.
  WriteCp932(Data("N7.txt"),
             "1,  1.10,7,1.1,2.3,中位,湿潤\n"
             "2,  2.30,3,2.3,3.05,密な,乾燥\n"
             "3,  3.05,7,3.05,4,緩い,飽和\n"
             "4,  4.00,12,4,5.5,硬い,湿り\n");
  ConvertN7ToX7(state);
  std::vector<std::string> lines = X7Lines();
  ASSERT_EQ(lines.size(), 4u);
  // Codes 3, 7 and 12 in ascending order are column groups 1, 2 and 3; a code listed twice in
  // "L8.txt" keeps its first name.
  EXPECT_EQ(lines[0], TableLine(68, {{1, "  1"},
                                     {2, "1.10"},
                                     {3, "  "},
                                     {5, "   1.10"},
                                     {6, "   2.30"},
                                     {7, "   "},
                                     {8, "119"},
                                     {11, " 7"},
                                     {12, " 7"},
                                     {31, "粘性土"},
                                     {32, "粘性土"},
                                     {51, "中位"},
                                     {52, "湿潤"}}));
  // Field 8 is the depth difference in hundredths: 3.05 - 2.3 gives 75. Code 3 is group 1, so it
  // fills fields 9 and 10, with its name in 29 and 30 and the texts in 49 and 50.
  EXPECT_EQ(lines[1], TableLine(68, {{1, "  2"},
                                     {2, "2.30"},
                                     {3, "  "},
                                     {5, "   2.30"},
                                     {6, "   3.05"},
                                     {7, "   "},
                                     {8, "75"},
                                     {9, " 3"},
                                     {10, " 3"},
                                     {29, "砂質土"},
                                     {30, "砂質土"},
                                     {49, "密な"},
                                     {50, "乾燥"}}));
  std::vector<std::string> third = SplitFields(lines[2]);
  EXPECT_EQ(third[11], " 7");
  EXPECT_EQ(third[31], "粘性土");
  EXPECT_EQ(third[51], "緩い");
  // SplitFields puts an empty element 0 in front, so 68 fields give a size of 69. The assertion
  // guards the indexes used below.
  std::vector<std::string> fourth = SplitFields(lines[3]);
  ASSERT_EQ(fourth.size(), 69u);
  EXPECT_EQ(fourth[13], "12");
  EXPECT_EQ(fourth[14], "12");
  EXPECT_EQ(fourth[33], "礫質土");
  EXPECT_EQ(fourth[34], "礫質土");
  EXPECT_EQ(fourth[53], "硬い");
  EXPECT_EQ(fourth[54], "湿り");
  // The groups that are not the record's own stay empty.
  EXPECT_EQ(fourth[9], "");
}

// Equal depths give "0", while a second depth of zero gives blanks whatever the first one is. A
// second depth above the first one keeps its minus sign.
TEST_F(N7ToX7, TakesTheDepthDifferenceInSinglePrecisionCutToWholeHundredths) {
  struct Case {
    const char* from;
    const char* to;
    const char* field_8;
  } cases[] = {
      {"1.1", "2.3", "119"},  // 119.99998 in single precision, cut and not rounded
      {"1.5", "0", "   "},    // no second depth: three blanks
      {"2.5", "2.5", "0"},   {"3", "1.5", "-150"}, {"0", "0.25", "25"},
  };
  std::string n7;
  // The cases go into one file in order, so line i of the result belongs to cases[i].
  for (const Case& c : cases) n7 += std::string("1,a,3,") + c.from + "," + c.to + ",b,c\n";
  WriteCp932(Data("N7.txt"), n7);
  ConvertN7ToX7(state);
  std::vector<std::string> lines = X7Lines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(SplitFields(lines[i])[8], cases[i].field_8) << cases[i].from << " " << cases[i].to;
  }
}

// Code 200 takes no group because the list lacks it. The codes 150 to 141 then use up the ten
// groups, and they are numbered by size and not by the order met.
TEST_F(N7ToX7, GivesGroupsToTheFirstTenKnownCodesMetOnly) {
  // "L8.txt" with more than 100 codes; "N7.txt" with code 200, which the list lacks, and then
  // the codes 150 down to 140.
  std::string l8;
  for (int code = 1; code <= 150; ++code)
    l8 += std::to_string(code) + ",名称" + std::to_string(code) + ",0\n";
  WriteCp932(fixture.oldPatternDir + "L8.txt", l8);
  std::string n7 = "1,a,200,0,1,x,y\n";
  for (int code = 150; code >= 140; --code) n7 += "1,a," + std::to_string(code) + ",0,1,x,y\n";
  WriteCp932(Data("N7.txt"), n7);
  ConvertN7ToX7(state);
  std::vector<std::string> lines = X7Lines();
  ASSERT_EQ(lines.size(), 12u);
  // Gives "field:code:name;" for each group whose first code field (9, 11, ... 27) is filled,
  // taking the name from twenty fields further on. A line without a group gives an empty string.
  auto filled = [](const std::string& line) {
    std::vector<std::string> fields = SplitFields(line);
    std::string codes;
    for (int n = 9; n <= 68; ++n) {
      if (!fields[static_cast<std::size_t>(n)].empty() && n <= 28 && n % 2 == 1) {
        codes += std::to_string(n) + ":" + fields[static_cast<std::size_t>(n)] + ":" +
                 fields[static_cast<std::size_t>(n + 20)] + ";";
      }
    }
    return codes;
  };
  EXPECT_EQ(filled(lines[0]), "");                // unknown code
  // The column shows only the last two characters, "50", but the name is that of 150: the lookup
  // uses the whole code. Group 10 starts at field 7 + 2 * 10 = 27.
  EXPECT_EQ(filled(lines[1]), "27:50:名称150;");  // 150 is the largest: group 10
  EXPECT_EQ(filled(lines[10]), "9:41:名称141;");  // 141 the smallest: group 1
  EXPECT_EQ(filled(lines[11]), "");               // 140, the eleventh code met
  EXPECT_EQ(SplitFields(lines[11]).size(), 69u);
}

TEST_F(N7ToX7, WritesCodesInTwoCharactersAndLineNumbersInThree) {
  std::string n7 = "1,a,5,0,1,x,y\n1,a,123,0,1,x,y\n";
  // Starts at 3 because two records are there already, which makes 1001 lines and takes the line
  // number past 999 twice.
  for (int i = 3; i <= 1001; ++i) n7 += "1,a,5,0,1,x,y\n";
  WriteCp932(Data("N7.txt"), n7);
  ConvertN7ToX7(state);
  std::vector<std::string> lines = X7Lines();
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(SplitFields(lines[0])[9], " 5");
  // Code 123 is the larger of the two codes and so is group 2, fields 11 and 12. It is cut to
  // "23", while its name in field 31 is still found by 123.
  EXPECT_EQ(SplitFields(lines[1])[11], "23");
  EXPECT_EQ(SplitFields(lines[1])[31], "腐植土");
  EXPECT_EQ(SplitFields(lines[998])[1], "999");
  EXPECT_EQ(SplitFields(lines[999])[1], "000");
  EXPECT_EQ(SplitFields(lines[1000])[1], "001");
}

// The text ends after three of the second record's seven fields. The missing depths print as 0.00,
// and as the second depth is then zero, the difference is blank. The code was read, so its group
// and name are filled.
TEST_F(N7ToX7, ARecordCutShortByTheEndTakesEmptyFields) {
  test::WriteBytes(Data("N7.txt"), "1,a,3,1,2,x,y\r\n2,b,3\r\n\r\n");
  ConvertN7ToX7(state);
  std::vector<std::string> lines = X7Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], TableLine(68, {{1, "  2"},
                                     {2, "b"},
                                     {3, "  "},
                                     {5, "   0.00"},
                                     {6, "   0.00"},
                                     {7, "   "},
                                     {8, "   "},
                                     {9, " 3"},
                                     {10, " 3"},
                                     {29, "砂質土"},
                                     {30, "砂質土"}}));
}

TEST_F(N7ToX7, EndsQuietlyWithoutSourceOrOldPatternSetting) {
  // No "N7.txt": nothing is written and an earlier "X7.txt" stays.
  WriteCp932(Data("X7.txt"), "earlier\n");
  // The run must not create the missing source either.
  ConvertN7ToX7(state);
  EXPECT_EQ(test::ReadCp932(Data("X7.txt")), "earlier\n");
  EXPECT_FALSE(test::Exists(Data("N7.txt")));

  // An empty one is deleted.
  test::WriteBytes(Data("n7.TXT"), "");
  ConvertN7ToX7(state);
  EXPECT_FALSE(test::Exists(Data("n7.TXT")));
  EXPECT_EQ(test::ReadCp932(Data("X7.txt")), "earlier\n");

  // A "Patdat.ini" without a usable second line is no setting, and the data stays.
  WriteCp932(Data("N7.txt"), "1,a,3,1,2,x,y\n");
  // The three texts have no second line, no line end at all, and a second line of blanks only.
  // Each run replaces the directory held in the state with an empty one instead of keeping the
  // earlier value.
  for (const char* settings : {"[PATDAT]\n", "[PATDAT]", "[PATDAT]\n   \n"}) {
    WriteCp932(fixture.settingsDir + "/Patdat.ini", settings);
    ConvertN7ToX7(state);
    EXPECT_EQ(state.oldPatternDir, "");
    EXPECT_EQ(test::ReadCp932(Data("X7.txt")), "earlier\n") << settings;
  }
  EXPECT_TRUE(test::Exists(Data("N7.txt")));
}

TEST_F(N7ToX7, ReadsTheOldPatternSettingAnewAndNeedsL8) {
  WriteCp932(Data("N7.txt"), "1,a,3,1,2,x,y\n");
  state.oldPatternDir = "";  // start-up found no setting; the file has one now
  // The missing list makes the run fail after the setting was read, so the test can see the new
  // directory in the state and that no "X7.txt" was left.
  std::remove((fixture.oldPatternDir + "L8.txt").c_str());
  EXPECT_TRUE(test::FailsNaming([&] { ConvertN7ToX7(state); }, fixture.oldPatternDir + "L8.txt"));
  EXPECT_EQ(state.oldPatternDir, fixture.oldPatternDir);
  EXPECT_FALSE(test::Exists(Data("X7.txt")));
}

// 40000 is above 32767, the largest signed 16-bit value. In the second case no record uses the bad
// code, so the list's own entries are checked too.
TEST_F(N7ToX7, ACodeBeyondSixteenBitsFailsNamingItsFile) {
  struct Case {
    const char* l8;
    const char* n7;
    std::string file;
  } cases[] = {
      {"3,砂質土,0\n", "1,a,3,0,1,x,y\n1,a,40000,0,1,x,y\n", Data("N7.txt")},
      {"3,砂質土,0\n40000,礫,0\n", "1,a,3,0,1,x,y\n", fixture.oldPatternDir + "L8.txt"},
  };
  for (const Case& c : cases) {
    WriteCp932(fixture.oldPatternDir + "L8.txt", c.l8);
    WriteCp932(Data("N7.txt"), c.n7);
    EXPECT_TRUE(test::FailsNaming([&] { ConvertN7ToX7(state); }, c.file)) << c.n7;
  }
}

}  // namespace
}  // namespace v4
