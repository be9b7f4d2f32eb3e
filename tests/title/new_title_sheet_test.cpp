/*
 * Checks the conversion of an old title sheet, spread over several comma-separated files, into
 * titl01.txt, titl02.txt and titl03.txt with one value per line. ReadOldTitleSheet has to run
 * first, as it fills the state from which WriteNewTitleSheet writes. The code lists L1 to L3 link
 * the two steps: reading turns codes into names, and writing looks the names up again and may
 * append to the lists. Some tests call the two steps apart to change a list in between.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "io/errors.hpp"
#include "title_fixture.hpp"

namespace v4 {
namespace {

using test::Lines;
using test::TitleFixture;

// Gives nearly every field a value of its own, so that a value on a wrong line shows up.
void WriteFullOldSheet(TitleFixture& t) {
  // Fields 16, 18 and 27 (2, 3 and 1) are codes of L1, L3 and L2. Fields 8 and 9, x and y, reach
  // none of the new files.
  t.WriteData("titl1.txt",
              "東京湾岸道路,地質調査業務,国土交通省関東地方整備局,No.1,BOR-01,株式会社,"
              "大地コンサルタント,x,y,1997,4,15,1997,5,2,2,12.35,3,90,山田太郎,鈴木一郎,"
              "佐藤次郎,高橋三郎,25.00,0,1.0,1,田中四郎\n");
  t.WriteData("titl2.txt",
              "東京都江東区,青海二丁目地先,陸上,一般,35,40,52,139,46,0,2.45,北,0,水平,東京湾岸\n");
  t.WriteData("titl21.txt", "地盤,調査,1997,4,20,1997,4,25,25.45\n");
  t.WriteData("titl3.txt",
              "1997,5,10,1997,6,30,標準貫入試験,ＳＰＴ,孔内水平載荷試験,現場透水試験,"
              "室内土質試験\n");
  t.WriteData("titl4.txt", "油圧式,送水,ディーゼル,単気筒,ピストン式,二連\n");
  std::string titl5;
  // Numbered values make the reordering in titl03.txt visible.
  for (int k = 1; k <= 30; ++k) titl5 += (k > 1 ? ",e" : "e") + std::to_string(k);
  t.WriteData("titl5.txt", titl5 + "\n");
  t.WriteData("g102.txt", "孔内水位は,GL-2.45m,（掘進終了時）,,\n");
}

// Missing dates and angles keep their width in blanks: four for a year, two for a month or day,
// and 3, 2 and 5 for degrees, minutes and seconds. Other missing values give empty lines.
const Lines kAbsentTitl01 = {"",   "", "",    "    ", "  ",    "  ",  "    ", "  ",
                             "  ", "", "   ", "  ",   "     ", "   ", "  ",   "     ",
                             "",   "", "",    "",     "",      "",    ""};

Lines AbsentTitl02() {
  Lines lines = {"", "    ", "  ", "  ", "    ", "  ", "  ", "", "", "", "", "", "", "", "", "",
                 // 17: the default of "L1.txt" for the blank name of field 18
                 "  ", "        ", "", "", " ", "    ", "", "       ", "", "", "", "", "", "",
                 // 31: the default of "L2.txt"
                 " ", "", "", "", "", "", "", "", "", "00000000   ", ""};
  return lines;
}

Lines AbsentTitl03() {
  Lines lines = {"    ", "  ", "  ", "    ", "  ", "  "};
  // Adds 34 empty lines behind the six date parts.
  lines.resize(40);
  return lines;
}

TEST(WriteNewTitleSheet, WritesTheThreeFilesOfAFullOldSheet) {
  TitleFixture t;
  WriteFullOldSheet(t);
  t.Convert();
  EXPECT_EQ(t.LinesOf("titl01.txt"), (Lines{"東京湾岸道路地質調査業務",
                                            "No.1",
                                            "国土交通省関東地方整備局",
                                            "1997",
                                            " 4",
                                            "15",
                                            "1997",
                                            " 5",
                                            " 2",
                                            "株式会社大地コンサルタント",
                                            " 35",
                                            "40",
                                            "   52",
                                            "139",
                                            "46",
                                            "    0",
                                            "東京都江東区青海二丁目地先",
                                            "陸上",
                                            "一般",
                                            "東京湾岸",
                                            "山田太郎",
                                            "鈴木一郎",
                                            "田中四郎"}));
  EXPECT_EQ(t.LinesOf("titl02.txt"), (Lines{"BOR-01",
                                            "1997",
                                            "4 ",
                                            "20",
                                            "1997",
                                            "4 ",
                                            "25",
                                            "地盤調査",
                                            "",
                                            "",
                                            "",
                                            "",
                                            "",
                                            "",
                                            "高橋三郎",
                                            "佐藤次郎",
                                            "2",
                                            "Ａ．Ｐ．",
                                            "12.35",
                                            "2.45",
                                            "3",
                                            "鉛直",
                                            "90",
                                            "25.45",
                                            "北",
                                            "0",
                                            "水平",
                                            "25.00",
                                            "0",
                                            "1.0",
                                            "1",
                                            "ロータリー式油圧フィード型",
                                            "孔内水位はGL-2.45m（掘進終了時）",
                                            "油圧式",
                                            "送水",
                                            "ディーゼル",
                                            "単気筒",
                                            "ピストン式",
                                            "二連",
                                            "53394611   ",
                                            ""}));
  // The 40 lines are 6 date parts, 13 values from e15 on, 8 values that mix titl3.txt with e28 to
  // e30, and then e1 to e13. The value e14 is not carried over.
  Lines titl03 = {"1997", "5 ", "10", "1997", "6 ", "30"};
  for (int k = 15; k <= 27; ++k) titl03.push_back("e" + std::to_string(k));
  for (const char* value : {"室内土質試験", "ＳＰＴ", "孔内水平載荷試験", "e28", "e29",
                            "現場透水試験", "e30", "標準貫入試験"}) {
    titl03.push_back(value);
  }
  for (int k = 1; k <= 13; ++k) titl03.push_back("e" + std::to_string(k));
  EXPECT_EQ(t.LinesOf("titl03.txt"), titl03);
  // Every name was found: the lists are as they were.
  EXPECT_EQ(t.ListText("L1.txt"), "1,Ｔ．Ｐ．\n2,Ａ．Ｐ．\n3,仮ＢＭ\n");
  EXPECT_EQ(t.ListText("L2.txt"), "1,ロータリー式油圧フィード型\n2,ロータリー式機械式\n");
  EXPECT_EQ(t.ListText("L3.txt"), "1,北\n2,東\n3,鉛直\n");
}

TEST(WriteNewTitleSheet, WritesBlankFilesForADataSetWithoutOldSheet) {
  TitleFixture t;
  t.Convert();
  EXPECT_EQ(t.LinesOf("titl01.txt"), kAbsentTitl01);
  EXPECT_EQ(t.LinesOf("titl02.txt"), AbsentTitl02());
  EXPECT_EQ(t.LinesOf("titl03.txt"), AbsentTitl03());
  // A blank name is never appended, so a data set without a sheet adds nothing to the lists.
  EXPECT_EQ(t.ListText("L1.txt"), "1,Ｔ．Ｐ．\n2,Ａ．Ｐ．\n3,仮ＢＭ\n");
  EXPECT_EQ(t.ListText("L3.txt"), "1,北\n2,東\n3,鉛直\n");
}

// Both conversions run on one state, and the second data set has no old sheet. Whatever the first
// one left in the state would appear in the second one's files.
TEST(WriteNewTitleSheet, CarriesNothingFromOneDataSetToTheNext) {
  TitleFixture t;
  WriteFullOldSheet(t);
  test::WriteCp932(t.fixture.dataSetDir + "/titl01.txt", "an earlier file\nwith more lines\n");
  t.Convert();
  std::string second = t.root / "data/second";
  std::filesystem::create_directories(second);
  t.state.dataSetDir = second;
  t.Convert();
  EXPECT_EQ(test::ReadLines(second + "/titl01.txt"), kAbsentTitl01);
  EXPECT_EQ(test::ReadLines(second + "/titl02.txt"), AbsentTitl02());
  EXPECT_EQ(test::ReadLines(second + "/titl03.txt"), AbsentTitl03());
  EXPECT_EQ(t.LinesOf("titl01.txt").size(), 23u);  // the earlier file was replaced
}

// The reader turns code 1 into the full name but keeps only 8 bytes of it, 仮ベンチ. The exact
// comparison no longer finds that in the list, so it is appended under 2. The names of L3 are cut
// to 4 bytes, which makes 北北東 into 北北.
TEST(WriteNewTitleSheet, AppendsNamesThatTheReaderCut) {
  TitleFixture t;
  t.WriteList("L1.txt", "1,仮ベンチマーク\n");
  t.WriteList("L3.txt", "1,北北東\n");
  t.WriteData("titl1.txt", ",,,,,,,,,,,,,,,1,,1\n");
  t.Convert();
  Lines titl02 = t.LinesOf("titl02.txt");
  ASSERT_EQ(titl02.size(), 41u);
  EXPECT_EQ(titl02[16], "2");
  EXPECT_EQ(titl02[17], "仮ベンチ");
  EXPECT_EQ(titl02[20], "2");
  EXPECT_EQ(titl02[21], "北北");
  EXPECT_EQ(t.ListText("L1.txt"), "1,仮ベンチマーク\n2,仮ベンチ\n");
  EXPECT_EQ(t.ListText("L3.txt"), "1,北北東\n2,北北\n");
}

// The reader has replaced the code of L1 when it meets the missing L2, and it stops there without
// failing. The codes for L2 and L3 therefore stay in the state as the texts "1" and "3". The
// writer takes them for names, finds neither, and appends each under the next code.
TEST(WriteNewTitleSheet, LooksUpTheCodesAsNamesWhenTheReaderStoppedEarly) {
  // "L2.txt" is absent while the old sheet is read, and back when the new one is written.
  TitleFixture t;
  std::filesystem::remove(t.fixture.newPatternDir + "L2.txt");
  t.WriteData("titl1.txt", ",,,,,,,,,,,,,,,2,,3,,,,,,,,,1\n");
  ReadOldTitleSheet(t.state);
  t.WriteList("L2.txt", "1,ロータリー式\n");
  WriteNewTitleSheet(t.state);
  Lines titl02 = t.LinesOf("titl02.txt");
  ASSERT_EQ(titl02.size(), 41u);
  EXPECT_EQ(titl02[17], "Ａ．Ｐ．");
  EXPECT_EQ(titl02[20], "4");  // the code "3" is a name "L3.txt" lacks
  EXPECT_EQ(titl02[21], "3");
  EXPECT_EQ(titl02[30], "2");
  EXPECT_EQ(titl02[31], "1");
  EXPECT_EQ(t.ListText("L3.txt"), "1,北\n2,東\n3,鉛直\n4,3\n");
}

// The name cut to 仮ベンチ would be appended to L1, as in the test above on cut names. L1 staying
// unchanged shows that the lists are checked before the first append.
TEST(WriteNewTitleSheet, FailsOnAMissingListBeforeChangingAnyList) {
  TitleFixture t;
  t.WriteList("L1.txt", "1,仮ベンチマーク\n");
  t.WriteData("titl1.txt", ",,,,,,,,,,,,,,,1\n");
  ReadOldTitleSheet(t.state);
  std::string missing = t.fixture.newPatternDir + "L2.txt";
  std::filesystem::remove(missing);
  EXPECT_EQ(test::FailureMessage([&] { WriteNewTitleSheet(t.state); }),
            "the code list \"" + missing + "\" is missing");
  EXPECT_EQ(t.ListText("L1.txt"), "1,仮ベンチマーク\n");
  // titl01.txt is already written when the missing list is noticed, while titl02.txt is not there
  // yet.
  EXPECT_TRUE(test::Exists(t.fixture.dataSetDir + "/titl01.txt"));
  EXPECT_FALSE(test::Exists(t.fixture.dataSetDir + "/titl02.txt"));
  EXPECT_FALSE(test::Exists(missing));
}

TEST(WriteNewTitleSheet, APositionBeyondItsRangeFailsNamingItsFile) {
  // Single precision ends near 3.4E38, so 9E99 is too large for it. 9E30 seconds still fit, but
  // divided by 3600 they make about 2.5E27 degrees, far beyond a 32-bit integer.
  for (const char* titl2 : {
           ",,,,35,0,9E99,139,0,0\n",  // beyond single precision
           ",,,,35,0,0,139,0,9E30\n",  // whole degrees of longitude beyond 32 bits
       }) {
    TitleFixture t;
    t.WriteData("titl2.txt", titl2);
    // Reading accepts both values; the failure comes only when the new sheet is written.
    ReadOldTitleSheet(t.state);
    EXPECT_TRUE(test::FailsNaming([&] { WriteNewTitleSheet(t.state); }, "titl2.txt")) << titl2;
  }
}

}  // namespace
}  // namespace v4
