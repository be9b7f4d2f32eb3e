/*
 * Writes up to three source tables, merges them by the key in their third field and compares the
 * lines of "L200.txt". A line holds a line number, a second field, the key and then four columns
 * per source: fields 4 and 5 of the source record, their ratio, and field 6. The sources are read
 * one record ahead, so a record with a later key waits until its turn. The tests fix what this
 * does with gaps in the keys, keys out of order, absent or empty sources and numbers out of range.
 */
#include <gtest/gtest.h>

#include "convert/merge/merged_tables.hpp"
#include "cross/table_lines.hpp"
#include "io/errors.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::kBlank9;
using test::ReadLines;
using test::SplitFields;
using test::WriteCp932;

// The columns of a source that gives nothing to a line, because it is absent or holds no record
// for the key.
const std::string kNoColumns = kBlank9 + "," + kBlank9 + "," + kBlank9 + "," + kBlank9;

// A line of "L200.txt" from its three leading fields and the four columns of each source.
std::string L200Line(const std::string& head, const std::string& first, const std::string& second,
                     const std::string& third) {
  // Each source argument is four columns already joined by commas, so the line gets 3 + 3 * 4 = 15
  // fields.
  return head + "," + first + "," + second + "," + third;
}

class TablesByKey : public test::DataSetTest {
 protected:
  std::vector<std::string> L200Lines() { return ReadLines(Data("L200.txt")); }
};

TEST_F(TablesByKey, WritesOneLineOfFifteenFieldsPerKeyOfAPresentSource) {
  WriteCp932(Data("G9054.txt"),
             "1,1.5,0,2,4,3\n"
             "2,2.5,1,10.125,2.5,1.5\n"
             "3,3.75,2,1,0,12.345\n");
  MergeTablesByKey(state);
  // The last line's field 2 is field 2 of the record read for it; absent sources fill
  // nothing, also on the line of key 0.
  EXPECT_EQ(L200Lines(), (std::vector<std::string>{
                             L200Line("  1,   1.00,   0.00", kNoColumns,
                                      "     2.00,     4.00,     0.50,     3.00", kNoColumns),
                             L200Line("  2,   1.00,   1.00", kNoColumns,
                                      "    10.12,     2.50,     4.05,     1.50", kNoColumns),
                             L200Line("  3,   3.75,   2.00", kNoColumns,
                                      "     1.00,     0.00,     0.00,    12.34", kNoColumns),
                         }));
}

TEST_F(TablesByKey, MergesTheSourcesReadingEachOneRecordAhead) {
  WriteCp932(Data("G9053.txt"), "1,9,1,1,1,1\n2,8,5,5,5,5\n");
  WriteCp932(Data("G9054.txt"), "1,7,1,2,2,2\n");
  WriteCp932(Data("G9055.txt"), "1,6,3,3,3,3\n");
  MergeTablesByKey(state);
  const std::string ones = "     1.00,     1.00,     1.00,     1.00";
  const std::string twos = "     2.00,     2.00,     1.00,     2.00";
  const std::string threes = "     3.00,     3.00,     1.00,     3.00";
  const std::string fives = "     5.00,     5.00,     1.00,     5.00";
  // Key 1 is in two sources: one line with both. Key 3 only in the third source: the record of
  // key 5 read for its line waits and fills the next line, whose field 2 is then 0 because no
  // record was read for it.
  EXPECT_EQ(L200Lines(), (std::vector<std::string>{
                             L200Line("  1,   2.00,   1.00", ones, twos, kNoColumns),
                             L200Line("  2,   2.00,   3.00", kNoColumns, kNoColumns, threes),
                             L200Line("  3,   0.00,   5.00", fives, kNoColumns, kNoColumns),
                         }));
}

// The quotient is multiplied by 100 and cut toward zero: 2 / 3 gives 66.67, then 66, then 0.66,
// and -1 / 3 gives -0.33, where rounding down would give -0.34.
TEST_F(TablesByKey, WorksTheRatioOutInSinglePrecisionCutToHundredths) {
  struct Case {
    const char* a;
    const char* b;
    const char* ratio;
  } cases[] = {
      {"0.29", "1", "     0.29"},  // 28.999999 rounds to 29 in single precision
      {"5", "0", "     0.00"},    {"2", "3", "     0.66"},
      {"-1", "3", "    -0.33"},   {"1", "8", "     0.12"},
  };
  std::string source;
  int key = 0;
  for (const Case& c : cases) {
    // The growing key puts each case on a line of its own, in the order of the table.
    source += "1,0," + std::to_string(++key) + "," + c.a + "," + c.b + ",0\n";
  }
  WriteCp932(Data("G9055.txt"), source);
  MergeTablesByKey(state);
  std::vector<std::string> lines = L200Lines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Fields count from 1. The third source fills fields 12 to 15, so its ratio is field 14.
    EXPECT_EQ(SplitFields(lines[i])[14], cases[i].ratio) << cases[i].a << " / " << cases[i].b;
  }
}

TEST_F(TablesByKey, ARecordWhoseKeyHasPassedBlocksItsSource) {
  // In the first source key 2 comes after key 3, in the second key 1 comes twice. Neither late
  // record fills its columns, and the records behind them, keys 4 and 2, are not reached.
  WriteCp932(Data("G9053.txt"), "1,0,1,1,1,1\n1,0,3,3,1,3\n1,0,2,2,1,2\n1,0,4,4,1,4\n");
  WriteCp932(Data("G9054.txt"), "1,0,1,1,1,1\n1,0,1,1,1,9\n1,0,2,2,1,2\n");
  MergeTablesByKey(state);
  std::vector<std::string> lines = L200Lines();
  ASSERT_EQ(lines.size(), 4u);
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (const std::string& line : lines) {
    // Fields 7 and 11 are the last columns of the first and second source. They tell which record
    // filled the line: a 9 in field 11 would mean that the repeated key got through.
    first.push_back(SplitFields(line)[7]);
    second.push_back(SplitFields(line)[11]);
  }
  EXPECT_EQ(first, (std::vector<std::string>{"     1.00", kBlank9, "     3.00", kBlank9}));
  EXPECT_EQ(second, (std::vector<std::string>{"     1.00", kBlank9, kBlank9, kBlank9}));
}

TEST_F(TablesByKey, EndsQuietlyWhenNoSourceIsPresent) {
  // This text must outlast both runs below, the first with absent sources and the second with
  // empty ones: without a source the output is not even emptied.
  WriteCp932(Data("L200.txt"), "earlier\n");
  MergeTablesByKey(state);
  test::WriteBytes(Data("G9053.txt"), "");
  // The different case of the name shows that a source is found whatever the case of its letters.
  test::WriteBytes(Data("g9055.TXT"), "");
  MergeTablesByKey(state);
  EXPECT_FALSE(test::Exists(Data("G9053.txt")));
  EXPECT_FALSE(test::Exists(Data("g9055.TXT")));
  EXPECT_EQ(test::ReadCp932(Data("L200.txt")), "earlier\n");

  // With one source present the empty ones are deleted too.
  test::WriteBytes(Data("G9053.txt"), "");
  WriteCp932(Data("G9054.txt"), "1,0,1,1,1,1\n");
  MergeTablesByKey(state);
  EXPECT_FALSE(test::Exists(Data("G9053.txt")));
  EXPECT_TRUE(test::Exists(Data("G9054.txt")));
  EXPECT_EQ(L200Lines().size(), 1u);
}

TEST_F(TablesByKey, HandlesManyKeysAndNumbersLinesInThreeCharacters) {
  std::string sources[3];
  for (int key = 1; key <= 6500; ++key) {
    // Keys go to the sources in turn, so each source has gaps that the other two fill. Key 6500
    // leaves the remainder 2 and lands in the third source.
    sources[key % 3] += "1,0," + std::to_string(key) + ",1,1,1\n";
  }
  WriteCp932(Data("G9053.txt"), sources[0]);
  WriteCp932(Data("G9054.txt"), sources[1]);
  WriteCp932(Data("G9055.txt"), sources[2]);
  MergeTablesByKey(state);
  std::vector<std::string> lines = L200Lines();
  ASSERT_EQ(lines.size(), 6500u);
  EXPECT_EQ(lines[998].substr(0, 4), "999,");
  EXPECT_EQ(lines[999].substr(0, 4), "000,");
  EXPECT_EQ(lines[1000].substr(0, 4), "001,");
  const std::string filled = "     1.00,     1.00,     1.00,     1.00";
  // Line number 6500 keeps its last three digits, while the key 6500.00 just fills its seven
  // characters.
  EXPECT_EQ(lines[6499], L200Line("500,   0.00,6500.00", kNoColumns, kNoColumns, filled));
}

TEST_F(TablesByKey, ARecordCutShortByTheEndTakesEmptyFields) {
  // The second record stops after field 4. Fields 5 and 6 come out empty and count as 0, and so
  // does the ratio 6 / 0.
  test::WriteBytes(Data("G9053.txt"), "1,0,1,4,2,1\r\n2,3,2,6\r\n\r\n");
  MergeTablesByKey(state);
  EXPECT_EQ(L200Lines(),
            (std::vector<std::string>{
                L200Line("  1,   1.00,   1.00", "     4.00,     2.00,     2.00,     1.00",
                         kNoColumns, kNoColumns),
                L200Line("  2,   3.00,   2.00", "     6.00,     0.00,     0.00,     0.00",
                         kNoColumns, kNoColumns),
            }));
}

TEST_F(TablesByKey, ANumberBeyondSinglePrecisionFailsNamingItsFile) {
  WriteCp932(Data("G9053.txt"), "1,0,1,1,1,1\n");
  // Single precision ends near 3.4e38. The number stands in the second record, so the failure
  // comes from reading on in this source and must not name the other one.
  WriteCp932(Data("G9054.txt"), "1,0,2,1,1,1\n1,0,3,1,1e39,1\n");
  EXPECT_TRUE(test::FailsNaming([&] { MergeTablesByKey(state); }, Data("G9054.txt")));
}

}  // namespace
}  // namespace v4
