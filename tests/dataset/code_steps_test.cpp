// The steps that look codes up in the code lists of the new pattern-data directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"
#include "io/numeric_text.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::DataSetTest;
using test::Lines;

// The head holds the last three digits of the line number and a second field of seven characters,
// which loses its front when longer: "12345678" becomes "2345678". Width counts characters and not
// code page 932 bytes, so two Japanese characters get five blanks in front.
TEST(LineHead, NumbersLinesAndRightJustifiesField2) {
  EXPECT_EQ(LineHead(1, u"1.50"), u"  1,   1.50,");
  EXPECT_EQ(LineHead(999, u""), u"999,       ,");
  EXPECT_EQ(LineHead(1000, u"12345678"), u"000,2345678,");
  EXPECT_EQ(LineHead(1001, u"深度"), u"001,     深度,");
}

using N11Step = DataSetTest;

// A code's name is put together from its hundreds, its tens and the code itself: 253 joins the
// names of 200, 250 and 253. A level whose digit is zero adds nothing, so 203 joins 200 and 203,
// and 53 joins 50 and 53. The lookup uses the whole number, so 1253 takes 1200, 1250 and 1253
// although its column shows only "253".
TEST_F(N11Step, JoinsTheNamesOfTheCodesLevels) {
  WriteList("l10.txt",
            "200,砂\n250,細砂\n253,礫混じり\n5,粘土\n1200,岩\n1250,軟岩\n1253,風化\n203,玉石\n"
            "50,シルト\n53,有機質\n250,中砂\n");
  WriteData("N11.TXT",
            "1,1.00,253,備考A\n2,2.00,250,B\n3,3.00,203,C\n4,4.00, 53,D\n5,5.00,5,E\n"
            "6,6.00,0,F\n7,7.00,,G\n8,8.00,1253,H\n9,9.00,207,I\n");
  ConvertN11File(state);
  EXPECT_EQ(LinesOf("X11.txt"),
            (Lines{
                "  1,   1.00,253,砂中砂礫混じり,備考A",  // later 250 wins
                "  2,   2.00,250,砂中砂,B", "  3,   3.00,203,砂玉石,C",
                "  4,   4.00,053,シルト有機質,D", "  5,   5.00,005,粘土,E", "  6,   6.00,000,,F",
                "  7,   7.00,000,,G", "  8,   8.00,253,岩軟岩風化,H",
                "  9,   9.00,207,砂,I",  // 207 is not listed
            }));
}

// Zero and an empty field both count as no code and print as "000", so the list may be absent. The
// first real code, 12, makes its absence a failure that names the list.
TEST_F(N11Step, NeedsItsCodeListOnlyForACodeToLookUp) {
  WriteData("N11.TXT", "1,1.00,0,A\n2,2.00,,B\n");
  ConvertN11File(state);
  EXPECT_EQ(LinesOf("X11.txt"), (Lines{"  1,   1.00,000,,A", "  2,   2.00,000,,B"}));

  WriteData("N11.TXT", "1,1.00,0,A\n2,2.00,12,B\n");
  EXPECT_TRUE(test::FailsNaming([&] { ConvertN11File(state); }, List("l10.txt")));
}

// Called alone, the step throws NumberRangeError for 40000, which is above 32767.
// ConvertDataSetTest checks that the whole sequence names the source file.
TEST_F(N11Step, ACodeBeyondSixteenBitsIsARangeFailure) {
  WriteList("l10.txt", "200,砂\n");
  WriteData("N11.TXT", "1,1.00,40000,A\n");
  EXPECT_THROW(ConvertN11File(state), NumberRangeError);
}

// An empty source is deleted, but the target of an earlier run is left as it was.
TEST_F(N11Step, AnAbsentOrEmptySourceWritesNothing) {
  ConvertN11File(state);
  EXPECT_FALSE(HasData("X11.txt"));
  WriteData("N11.TXT", "");
  WriteData("X11.txt", "earlier\n");
  ConvertN11File(state);
  EXPECT_FALSE(HasData("N11.TXT"));
  EXPECT_EQ(LinesOf("X11.txt"), (Lines{"earlier"}));
}

class N3Step : public DataSetTest {
 protected:
  void SetUp() override {
    // The four records cover three full pairs, an odd length, a text beyond six characters and an
    // empty one. A column is shaped to six characters first and then read in pairs: "1 2 3"
    // becomes "1 ", "2 ", "3 " and names 1, 2 and 3. In "01020 " the last pair is zero and has no
    // name, and in "0412" the list lacks 4.
    WriteList("L4.txt", "1,砂\n2,礫\n3,粘土\n12,シルト\n");
    WriteData("N3.TXT", "1,1.00,010203,1 2 3\n2,2.00,01020,12\n3,3.00,01020399,\n4,4.00,,0412\n");
  }
  // Needs four elements in extra, one for each source record. They become the last field of the
  // lines.
  Lines Expected(const std::vector<std::string>& extra) {
    return {"  1,   1.00,010203,砂礫粘土,1 2 3 ,砂礫粘土," + extra[0],
            "  2,   2.00,01020 ,砂礫,12    ,シルト," + extra[1],
            "  3,   3.00,010203,砂礫粘土,      ,," + extra[2],
            "  4,   4.00,      ,,0412  ,シルト," + extra[3]};
  }
};

TEST_F(N3Step, WritesTheShapedColumnsTheirNamesAndTheSideField) {
  // A side file with more records than the source has its surplus ignored.
  WriteData("N3_1.txt", "1,1.00,補足1\n2,2.00,補足2\n3,3.00,補足3\n4,4.00,補足4\n5,5.00,余り\n");
  ConvertN3File(state);
  EXPECT_EQ(LinesOf("X3.txt"), Expected({"補足1", "補足2", "補足3", "補足4"}));
}

// An empty side file acts like an absent one and is deleted by the run.
TEST_F(N3Step, WithoutASideFileEveryLineEndsInAnEmptyField) {
  ConvertN3File(state);
  EXPECT_EQ(LinesOf("X3.txt"), Expected({"", "", "", ""}));
  WriteData("N3_1.txt", "");
  ConvertN3File(state);
  EXPECT_EQ(LinesOf("X3.txt"), Expected({"", "", "", ""}));
  EXPECT_FALSE(HasData("N3_1.txt"));
}

// Four source records need four side records. Unlike a surplus, which is ignored, a shortage stops
// the step, and the failure names the side file and not the source.
TEST_F(N3Step, ASideFileWithFewerRecordsIsAFailure) {
  WriteData("N3_1.txt", "1,1.00,補足1\n\n");
  EXPECT_TRUE(test::FailsNaming([&] { ConvertN3File(state); }, "N3_1.txt"));
}

// "L4.txt" from SetUp serves this step as well. Its lines end after the names, with no field for a
// side file.
TEST_F(N3Step, N13UsesTheSameColumnWithoutASecond) {
  WriteData("N13.TXT", "1,1.00,010203\n2,2.00,12\n3,3.00,\n");
  ConvertN13File(state);
  EXPECT_EQ(LinesOf("R13.txt"), (Lines{"  1,   1.00,010203,砂礫粘土", "  2,   2.00,12    ,シルト",
                                       "  3,   3.00,      ,"}));
}

// The lists hold different codes, so that a name from the wrong list shows. "L17.txt" has its name
// in the third field and not in the second.
class G3xSteps : public DataSetTest {
 protected:
  void SetUp() override {
    WriteList("L19.txt", "5,粘性土\n123,砂質土\n5,粘土質\n");
    WriteList("L13.txt", "1,ゆるい\n");
    WriteList("L16.txt", "2,硬い\n");
    WriteList("L17.txt", "5,未使用,締まり\n");
    WriteList("L14.txt", "3,湿潤\n");
    WriteList("L15.txt", "4,乾燥\n");
  }
};

TEST_F(G3xSteps, WritesEachFilesCodesWithNamesFromItsOwnList) {
  // "12345ab" is cut to six characters, "12345a", and then read as the number 12345 for the
  // lookup. The column keeps the last two characters, "5a".
  WriteData("G30.TXT", "1,1.00,5,123\n2,2.00,,7\n3,3.00,12345ab,0\n");
  WriteData("G34.TXT", "1,1.00,2,1\n");
  WriteData("G35.TXT", "1,1.00,5,2\n");
  WriteData("G32.TXT", "1,1.00,3,3\n");
  WriteData("G33.TXT", "1,1.00,4,5\n");
  WriteList("L19.txt", "5,粘性土\n123,砂質土\n5,粘土質\n12345,長い\n");
  WriteData("R31.txt", "earlier\n");
  ConvertG3xFiles(state);
  EXPECT_EQ(LinesOf("R30.txt"), (Lines{
                                    "  1,   1.00, 5,粘土質,23,砂質土",  // later 5 wins
                                    "  2,   2.00,  ,, 7,",
                                    "  3,   3.00,5a,長い, 0,",  // cut to "12345a"
                                }));
  EXPECT_EQ(LinesOf("R31.txt"), (Lines{"earlier"}));  // no G31.TXT
  // Code 1 stays without a name here although "L13.txt" has one, which shows that only "L16.txt"
  // is asked.
  EXPECT_EQ(LinesOf("R34.txt"), (Lines{"  1,   1.00, 2,硬い, 1,"}));
  EXPECT_EQ(LinesOf("R35.txt"), (Lines{"  1,   1.00, 5,締まり, 2,"}));
  EXPECT_EQ(LinesOf("R32.txt"), (Lines{"  1,   1.00, 3,湿潤, 3,湿潤"}));
  EXPECT_EQ(LinesOf("R33.txt"), (Lines{"  1,   1.00, 4,乾燥, 5,"}));
}

// "1234567" is cut to "123456", which is still beyond 16 bits. The files are converted one after
// another, so "R30.txt" is already written when "G34.TXT" fails, and it stays.
TEST_F(G3xSteps, ARangeFailureNamesTheSourceItCameFrom) {
  WriteData("G30.TXT", "1,1.00,5,1\n");
  WriteData("G34.TXT", "1,1.00,1234567,1\n");
  EXPECT_TRUE(test::FailsNaming([&] { ConvertG3xFiles(state); }, Data("G34.TXT")));
  EXPECT_TRUE(HasData("R30.txt"));
}

TEST_F(G3xSteps, AMissingListNamesTheList) {
  std::filesystem::remove(List("L17.txt"));
  WriteData("G35.TXT", "1,1.00,5,2\n");
  // Not a range failure: that would name no file.
  EXPECT_TRUE(test::FailsNaming([&] { ConvertG3xFiles(state); }, List("L17.txt")));
}

using G72Step = DataSetTest;

// The second name takes three code page 932 bytes and no half character: 砂 is two bytes plus a
// blank, and 粘性土 keeps only 粘 plus a blank. Short codes are filled with zeros to three digits, but
// an empty one gives just "00". The first entry of a repeated code counts here, while in "l10.txt"
// and "L19.txt" the last one does.
TEST_F(G72Step, ZeroFillsCodesAndNamesTheSecondInThreeBytes) {
  WriteList("L18b.txt", "1,砂\n12,粘性土\n12,別名\n3,ab\n");
  WriteData("G72.TXT",
            "1,1.00,  5,5,1,備考\n2,2.00,12.5,12,12,x\n3,3.00,,,,\n4,4.00,1,1,7,y\n"
            "5,5.00,1,1,3,z\n");
  ConvertG72File(state);
  EXPECT_EQ(LinesOf("R72.txt"), (Lines{
                                    "  1,   1.00,  5,005,,001,砂 ,備考",
                                    "  2,   2.00,2.5,012,,012,粘 ,x",  // first line of 12 wins
                                    "  3,   3.00,   ,00,,00,   ,",
                                    "  4,   4.00,  1,001,,007,   ,y",
                                    "  5,   5.00,  1,001,,003,ab ,z",
                                }));
}

// The name field of the first code stays empty, as for 5 here, so no list is needed for it. A
// second code of 0 is not looked up, but 2 is, and then the missing "L18b.txt" is a failure.
TEST_F(G72Step, NeedsNoFirstCodeListAndItsSecondOnlyForACode) {
  WriteData("G72.TXT", "1,1.00,1,5,0,x\n");
  ConvertG72File(state);  // neither "L18.txt" nor "L18b.txt" is there
  EXPECT_EQ(LinesOf("R72.txt"), (Lines{"  1,   1.00,  1,005,,000,   ,x"}));
  WriteData("G72.TXT", "1,1.00,1,5,2,x\n");
  EXPECT_THROW(ConvertG72File(state), ConversionError);
}

}  // namespace
}  // namespace v4
