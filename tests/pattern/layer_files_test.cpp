/*
 * Converts the layer files of one data set against small dictionaries and compares the targets,
 * and the shared pattern files, with exact contents. The fixture writes old and new tables and
 * loads them; a test then writes a source, or leaves it out, and runs one conversion step. N1A
 * rows go by composed soil names and can register new ones, while N4 rows map a single code
 * through its name.
 */
#include <gtest/gtest.h>

#include "convert/dataset/dataset_steps.hpp"
#include "io/encoding.hpp"
#include "support/pattern_records.hpp"
#include "tables/load_tables.hpp"

namespace v4 {
namespace {

class LayerFilesTest : public test::DataSetTest {
 protected:
  void SetUp() override {
    const std::string& old = fixture.oldPatternDir;
    test::WriteCp932(old + "MAJIRI.TXT", "1,シルト混じり,,,,30\n");
    test::WriteCp932(old + "SHITU.TXT", "1,細,,,,10\n2,粗,,,,11\n");
    test::WriteCp932(old + "KISHITU.TXT", "1,砂,,,,20\n2,粘土,,,,21\n3,礫,,,,22\n3,玉石,,,,23\n");
    test::WriteCp932(old + "KONNYU.TXT", "1,貝殻,,,,\n2,有機物,,,,\n3,木片,,,,\n");
    // The one old pattern used here: KISHITU 21, one group with one member.
    test::WriteBytes(old + "KSPCNTL.DAT", test::OldControl(21, 1));
    // In pattern 1000 the member's 3 and 4 are halved, rounded up and moved by 32, so both become
    // 34. Its 2 and 4 stay in the first copy and become 34 and 36 in the second.
    test::WriteBytes(old + "KSPAT.DAT",
                     test::OldElement({1, 4, 1, 1, 1}) + test::OldElement({3, 2, 4, 4, 0}));
    // The nameless code 5 must not match a row without a name: that row gets 0000, not 0005.
    test::WriteCp932(fixture.newPatternDir + "KONNYU.TXT",
                     "7,貝殻,,,0,0\n12,木片,,,0,0\n5,,,,0,0\n");
    // These are whole composed names: 0101 is MAJIRI 1, SHITU 1 and KISHITU 1 joined.
    test::WriteCp932(fixture.newPatternDir + "KISHITU.TXT",
                     "0101,シルト混じり細砂,,,,1\n0102,礫,,,,1\n0103,粗粘土と砂の互層,,,,1\n");
    // Loaded last, because the dictionaries are read from the tables written above.
    fixture.state.dictionaries = std::make_shared<const SoilDictionaries>(LoadDictionaries(
        fixture.state.fs, fixture.state.newPatternDir, fixture.state.oldPatternDir));
  }
};

TEST_F(LayerFilesTest, LayerNamesAreSpelledOutWithTheirNewCodes) {
  // Three codes name the first soil and three the second. Codes compare as numbers, so 3.0 finds
  // code 3 and 3.5 finds none. A long depth keeps its last seven characters.
  test::WriteCp932(Data("N1A.TXT"),
                   "  1,   1.50,1,1,1,0,0,0\n"
                   "  2,   2.00,0,0,3,0,0,0\n"
                   "  3,   3.00,0, 2,2,0,0,1\n"
                   "  4,   4.00,0,0,0,0,0,2\n"
                   "  5,   5.00,0,0,0,0,0,0\n"
                   "  6,   6.00,0,0,9,0,9,0\n"
                   "  7,   7.00,0,0,3.0,0,0,0\n"
                   "  8,  12.345678,0,0,3.5,0,0,0\n");
  ConvertN1AFile(fixture.state, Data("X1.txt"));
  EXPECT_EQ(test::ReadLines(Data("X1.txt")),
            (std::vector<std::string>{
                "  1,   1.50,0101,シルト混じり細砂",
                "  2,   2.00,0102,礫",  // the first entry of a code wins
                "  3,   3.00,0103,粗粘土と砂の互層",
                "  4,   4.00,1000,と粘土の互層",  // new: registered with pattern 1000
                "  5,   5.00,0000,",
                "  6,   6.00,1001,との互層",  // alternating by its codes alone
                "  7,   7.00,0102,礫",
                "  8,.345678,0000,",
            }));
  // The pattern of "と粘土の互層": KISHITU 21 for the second soil, halved, shifted and doubled,
  // then the closing group.
  EXPECT_EQ(test::ReadBytes(fixture.newPatternDir + "KSPAT.DAT"),
            test::Element({1, 2, 1, 2, 2}) + test::Element({34, 2, 34, 4, 0}) +
                test::Element({34, 34, 34, 36, 0}) + test::Element({1, 0, 0, 1, 1}) +
                test::Element({36, 0, 36, 64, 0}) + test::Element({1, 0, 0, 1, 1}) +
                test::Element({36, 0, 36, 64, 0}));
  // Each record holds the first and last element of its pattern: 1 to 5, then 6 to 7, the closing
  // group alone.
  EXPECT_EQ(test::ReadBytes(fixture.newPatternDir + "KSPCNTL.DAT"),
            test::Control(1, 5, 1000) + test::Control(6, 7, 1001));
  EXPECT_EQ(test::ReadCp932(fixture.newPatternDir + "XKISHITU.TXT"),
            "1000,と粘土の互層,    ,    ,    ,1000\n1001,との互層,    ,    ,    ,1001\n");
}

TEST_F(LayerFilesTest, AnAbsentLayerFileGivesAnEmptyTarget) {
  // The caller picks the target name; a run renames this one to "X1.txt" once the data set is
  // converted.
  ConvertN1AFile(fixture.state, Data("X1.txt.partial"));
  EXPECT_EQ(test::ReadBytes(Data("X1.txt.partial")), "");
  EXPECT_FALSE(test::Exists(Data("N1A.TXT")));
}

TEST_F(LayerFilesTest, KonnyuCodesTakeTheNewCodeOfTheSameName) {
  test::WriteCp932(Data("N4.TXT"),
                   "  1,   1.00,x,1\n"
                   "  2,   2.00,x,2\n"
                   "  3,   3.00,x,0\n"
                   "  4,   4.00,x,9\n"
                   "  5,   5.00,x,3\n");
  ConvertN4File(fixture.state);
  // Code 2 has an old name but no new entry, so it keeps the name with 0000.
  EXPECT_EQ(test::ReadLines(Data("X4.txt")), (std::vector<std::string>{
                                                 "  1,   1.00,       ,0007,貝殻",
                                                 "  2,   2.00,       ,0000,有機物",
                                                 "  3,   3.00,       ,0000,",
                                                 "  4,   4.00,       ,0000,",
                                                 "  5,   5.00,       ,0012,木片",
                                             }));
}

// Unlike an absent N1A file, an empty N4 file produces no target.
TEST_F(LayerFilesTest, AnEmptyKonnyuFileIsDeletedAndAnOldTargetStays) {
  test::WriteBytes(Data("N4.TXT"), "");
  test::WriteBytes(Data("X4.txt"), "old");
  ConvertN4File(fixture.state);
  EXPECT_FALSE(test::Exists(Data("N4.TXT")));
  EXPECT_EQ(test::ReadBytes(Data("X4.txt")), "old");
}

}  // namespace
}  // namespace v4
