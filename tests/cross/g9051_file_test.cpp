/*
 * Checks how ConvertG9051ToL201 merges two series of keyed records, "G9051.txt" and "G90511.txt",
 * into the lines of "L201.txt". Each distinct key gives one line, in ascending order, with the
 * value from "G9051.txt" in field 6 and the one from "G90511.txt" in field 4. Both series are read
 * forward only, and a record whose key is not that of the current line waits for a later one. The
 * tests write the sources into the data folder, convert, and compare the resulting lines or single
 * fields.
 */
#include <gtest/gtest.h>

#include "convert/cross/cross_tables.hpp"
#include "cross/table_lines.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::kBlank9;
using test::ReadLines;
using test::SplitFields;
using test::WriteCp932;

// A line of "L201.txt": fields 4 and 6 carry the values, the others are nine blanks.
std::string L201Line(const std::string& number, const std::string& gap, const std::string& key,
                     const std::string& second_value, const std::string& value) {
  // The arguments come with their padding, seven characters for the gap and the key and nine for
  // the values, so comparing a line also checks its column widths.
  std::string line =
      number + "," + gap + "," + key + "," + second_value + "," + kBlank9 + "," + value;
  for (int field = 7; field <= 15; ++field) line += "," + kBlank9;
  return line;
}

class G9051ToL201 : public test::DataSetTest {
 protected:
  std::vector<std::string> L201Lines() { return ReadLines(Data("L201.txt")); }
};

// Field 2 is the distance to the next key: for the keys 0, 3, 5 and 10 it is 3, 2 and 5. The last
// line has no next key and takes 7.25 from its record instead. Values are cut to two decimals, not
// rounded: 2.678 gives 2.67.
TEST_F(G9051ToL201, MergesBothSeriesByKeyReadingOneRecordAhead) {
  WriteCp932(Data("G9051.txt"),
             "1,1.5,0,0,0,12.5\n"
             "2,2.5,5,0,0,13.25\n"
             "3,7.25,10,0,0,14\n");
  WriteCp932(Data("G90511.txt"),
             "1,9.9,0,0,0,1.5\n"
             "2,9.9,3,0,0,2.678\n"
             "3,9.9,10,0,0,-0.5\n");
  ConvertG9051ToL201(state);
  // The last line's field 2 is field 2 of the "G9051.txt" record read for it; the
  // "G90511.txt" record of key 10 was read for the line before and waited, so it counts 0.
  EXPECT_EQ(L201Lines(), (std::vector<std::string>{
                             L201Line("  1", "   3.00", "   0.00", "     1.50", "    12.50"),
                             L201Line("  2", "   2.00", "   3.00", "     2.67", kBlank9),
                             L201Line("  3", "   5.00", "   5.00", kBlank9, "    13.25"),
                             L201Line("  4", "   7.25", "  10.00", "    -0.50", "    14.00"),
                         }));
  // The sources stay.
  EXPECT_TRUE(test::Exists(Data("G9051.txt")));
  EXPECT_TRUE(test::Exists(Data("G90511.txt")));
}

TEST_F(G9051ToL201, BuildsFromOneSeriesWhenTheOtherIsAbsentOrEmpty) {
  // The first pass has no second file. The second pass has an empty one whose name differs in
  // letter case, which the conversion must still find and delete.
  for (bool empty_second : {false, true}) {
    if (empty_second) test::WriteBytes(Data("g90511.TXT"), "");
    WriteCp932(Data("G9051.txt"), "1,0.5,0,0,0,1\n2,0.75,2.125,0,0,2\n");
    ConvertG9051ToL201(state);
    EXPECT_EQ(L201Lines(), (std::vector<std::string>{
                               L201Line("  1", "   2.12", "   0.00", kBlank9, "     1.00"),
                               L201Line("  2", "   0.75", "   2.12", kBlank9, "     2.00"),
                           }));
    EXPECT_FALSE(test::Exists(Data("g90511.TXT")));
  }
}

TEST_F(G9051ToL201, ComparesKeysAsSinglePrecisionValues) {
  // 0.1 and 0.100000001 are one single-precision value; 0.1000001 is another.
  WriteCp932(Data("G9051.txt"), "1,0,0.1,0,0,1\n2,0,0.1000001,0,0,2\n");
  WriteCp932(Data("G90511.txt"), "1,0,0.100000001,0,0,3\n");
  ConvertG9051ToL201(state);
  std::vector<std::string> lines = L201Lines();
  // Three records give two lines, because the keys are compared before they are formatted: both
  // print as 0.10, and the gap between them, about 0.0000001, prints as 0.00.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L201Line("  1", "   0.00", "   0.10", "     3.00", "     1.00"));
  EXPECT_EQ(lines[1], L201Line("  2", "   0.00", "   0.10", kBlank9, "     2.00"));
}

// The lines follow the sorted keys, but the records are matched in file order. With keys 1, 3, 2,
// 4 the line of key 2 meets the record of key 3 and stays blank, the next line takes that record,
// and the line of key 4 meets the record of key 2.
TEST_F(G9051ToL201, ARecordWhoseKeyHasPassedBlocksItsSeries) {
  struct Case {
    const char* name;
    const char* series;
    std::vector<std::string> values;  // field 6 per line
  } cases[] = {
      // Key 2 comes after 3: it waits for good, and key 4 behind it is never read.
      {"descending",
       "1,0,1,0,0,1\n1,0,3,0,0,3\n1,0,2,0,0,2\n1,0,4,0,0,4\n",
       {"     1.00", kBlank9, "     3.00", kBlank9}},
      // The second record of key 1 is read for the line of key 2 and blocks the rest.
      {"repeated", "1,0,1,0,0,1\n1,0,1,0,0,9\n1,0,2,0,0,2\n", {"     1.00", kBlank9}},
  };
  for (const Case& c : cases) {
    WriteCp932(Data("G9051.txt"), c.series);
    ConvertG9051ToL201(state);
    std::vector<std::string> lines = L201Lines();
    ASSERT_EQ(lines.size(), c.values.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The split fields are indexed by field number, counted from 1, so [6] is field 6.
      EXPECT_EQ(SplitFields(lines[i])[6], c.values[i]) << c.name << " line " << i + 1;
    }
    // Field 2 of the last line: no record was read for it.
    EXPECT_EQ(SplitFields(lines.back())[2], "   0.00") << c.name;
  }
}

// The first conversion finds no sources, the second finds two empty ones and deletes them. With no
// record to build from, an earlier "L201.txt" must keep its content both times.
TEST_F(G9051ToL201, EndsQuietlyWhenBothSeriesAreAbsentOrEmpty) {
  WriteCp932(Data("L201.txt"), "earlier\n");
  ConvertG9051ToL201(state);
  test::WriteBytes(Data("G9051.txt"), "");
  test::WriteBytes(Data("G90511.txt"), "");
  ConvertG9051ToL201(state);
  EXPECT_FALSE(test::Exists(Data("G9051.txt")));
  EXPECT_FALSE(test::Exists(Data("G90511.txt")));
  EXPECT_EQ(test::ReadCp932(Data("L201.txt")), "earlier\n");
}

TEST_F(G9051ToL201, HandlesManyKeysAndNumbersLinesInThreeCharacters) {
  std::string first;
  std::string second;
  // Even keys go to "G9051.txt" and odd ones to "G90511.txt", so each line has a value from just
  // one series and the lines take turns between fields 6 and 4.
  for (int key = 0; key < 7000; ++key)
    (key % 2 == 0 ? first : second) += "1,0," + std::to_string(key) + ",0,0,1\n";
  WriteCp932(Data("G9051.txt"), first);
  WriteCp932(Data("G90511.txt"), second);
  ConvertG9051ToL201(state);
  std::vector<std::string> lines = L201Lines();
  ASSERT_EQ(lines.size(), 7000u);
  EXPECT_EQ(lines[999].substr(0, 4), "000,");
  EXPECT_EQ(lines[6999], L201Line("000", "   0.00", "6999.00", "     1.00", kBlank9));
  EXPECT_EQ(SplitFields(lines[6998])[6], "     1.00");
}

TEST_F(G9051ToL201, ARecordCutShortByTheEndTakesEmptyFields) {
  // The byte 0x1A ends the text, which leaves the second record with three fields. Its missing
  // value counts as zero and prints as 0.00; nine blanks would mean that the series had no record
  // for the key. Its field 2 is still used for the last line, as 3.00.
  test::WriteBytes(Data("G9051.txt"), "1,0,1,0,0,5\r\n2,3,2\r\n\x1A");
  ConvertG9051ToL201(state);
  EXPECT_EQ(L201Lines(), (std::vector<std::string>{
                             L201Line("  1", "   1.00", "   1.00", kBlank9, "     5.00"),
                             L201Line("  2", "   3.00", "   2.00", kBlank9, "     0.00"),
                         }));
}

}  // namespace
}  // namespace v4
