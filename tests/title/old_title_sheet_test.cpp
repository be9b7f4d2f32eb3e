#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "io/errors.hpp"
#include "title_fixture.hpp"

namespace v4 {
namespace {

using test::TitleFixture;

// A record with `value` standing as field `position` (and empty fields before it).
std::string FieldAt(int position, const std::string& value) {
  return std::string(static_cast<std::size_t>(position - 1), ',') + value + "\n";
}

// A record with the given fields at their positions, the others empty.
std::string Record(const std::map<int, std::string>& fields) {
  std::string line;
  int position = 1;
  for (const auto& [at, value] : fields) {
    for (; position < at; ++position) line += ',';
    line += value;
  }
  return line + "\n";
}

// Codes for "L1.txt", "L3.txt" and "L2.txt" in "titl1.txt".
const std::string kCodes = Record({{16, "2"}, {18, "3"}, {27, "1"}});

TEST(ReadOldTitleSheet, ShapesTheFieldsOfEachOldFile) {
  struct Case {
    const char* file;
    std::string record;
    int item;
    int part;
    std::string expected;
  } cases[] = {
      // Joined fields: trailing blanks of the first and leading blanks of the second go.
      {"titl1.txt", "\"ABC  \",\"  DEF\"\n", 0, 0, "ABCDEF"},
      {"titl1.txt", "\"ABC  \",\n", 0, 0, "ABC"},
      {"titl1.txt", FieldAt(6, "株式会社,\"  大地\""), 3, 0, "株式会社大地"},
      {"titl1.txt", FieldAt(5, "BOR-01"), 12, 0, "BOR-01"},
      {"titl1.txt", FieldAt(28, "田中四郎"), 11, 0, "田中四郎"},
      // The dates are trimmed and right-justified in 4, 2, 2, 4, 2, 2 characters.
      {"titl1.txt", FieldAt(10, "\" 1997 \""), 4, 0, "1997"},
      {"titl1.txt", FieldAt(10, "12345"), 4, 0, "2345"},
      {"titl1.txt", FieldAt(11, "3"), 4, 1, " 3"},
      {"titl1.txt", FieldAt(15, ""), 4, 5, "  "},
      // Latitude and longitude are right-justified in 3, 2 and 5 characters.
      {"titl2.txt", FieldAt(5, "35"), 19, 0, " 35"},
      {"titl2.txt", FieldAt(7, "152.25"), 19, 2, "52.25"},
      {"titl2.txt", FieldAt(10, "0"), 20, 2, "    0"},
      {"titl2.txt", "東京都江東区,\"  青海二丁目\"\n", 5, 0, "東京都江東区青海二丁目"},
      {"titl2.txt", FieldAt(15, "東京湾岸"), 8, 0, "東京湾岸"},
      // Periods are left-justified in bytes, untrimmed; a split double-byte character
      // becomes a blank.
      {"titl21.txt", FieldAt(3, "\" 1\""), 29, 0, " 1  "},
      {"titl21.txt", FieldAt(4, "平成"), 29, 1, "平"},
      {"titl21.txt", FieldAt(3, "A平成"), 29, 0, "A平 "},
      {"titl21.txt", FieldAt(9, "25.45"), 30, 0, "25.45"},
      {"titl21.txt", FieldAt(9, "\"   \""), 30, 0, "       "},
      {"titl21.txt", FieldAt(1, "x"), 30, 0, "       "},
      {"titl3.txt", FieldAt(6, "3"), 68, 5, "3 "},
      {"titl3.txt", FieldAt(7, "標準貫入試験"), 69, 0, "標準貫入試験"},
      {"titl3.txt", FieldAt(11, "室内土質試験"), 73, 0, "室内土質試験"},
      {"titl4.txt", FieldAt(1, "油圧式"), 74, 0, "油圧式"},
      {"titl4.txt", FieldAt(6, "ピストン式"), 79, 0, "ピストン式"},
      {"titl5.txt", FieldAt(1, "e1"), 80, 0, "e1"},
      {"titl5.txt", FieldAt(30, "e30"), 109, 0, "e30"},
      // The five remarks fields are joined one after the other.
      {"g102.txt", "\"孔内水位  \",\"  GL-2.45m\",,\"  \",終了\n", 27, 0, "孔内水位GL-2.45m終了"},
  };
  for (const Case& c : cases) {
    TitleFixture t;
    t.WriteData(c.file, c.record);
    ReadOldTitleSheet(t.state);
    EXPECT_EQ(t.Item(c.item, c.part), c.expected) << c.file << ": " << c.record;
  }
}

TEST(ReadOldTitleSheet, AbsentFilesGiveEmptyAndBlankItems) {
  TitleFixture t;
  // Whatever the data set before left must not show.
  for (auto& item : t.state.titleItems.cells) {
    for (std::u16string& cell : item) cell = u"stale";
  }
  ReadOldTitleSheet(t.state);
  for (int item : {0, 1, 2, 3, 5, 8, 11, 12, 13, 15, 18, 21, 27, 28, 69, 73, 74, 80, 109}) {
    int part = item == 13 ? 1 : 0;
    EXPECT_EQ(t.Item(item, part), "") << item;
  }
  const char* widths[] = {"    ", "  ", "  ", "    ", "  ", "  "};
  for (int part = 0; part < 6; ++part) {
    EXPECT_EQ(t.Item(4, part), widths[part]);
    EXPECT_EQ(t.Item(29, part), widths[part]);
    EXPECT_EQ(t.Item(68, part), widths[part]);
  }
  const char* degrees[] = {"   ", "  ", "     "};
  for (int part = 0; part < 3; ++part) {
    EXPECT_EQ(t.Item(19, part), degrees[part]);
    EXPECT_EQ(t.Item(20, part), degrees[part]);
  }
  EXPECT_EQ(t.Item(30), "       ");
  // The empty codes are looked up and match no record.
  EXPECT_EQ(t.Item(13), "        ");
  EXPECT_EQ(t.Item(14), "    ");
  EXPECT_EQ(t.Item(18), "");
  EXPECT_EQ(t.Item(93), "");  // filled by nothing
}

TEST(ReadOldTitleSheet, RemovesAnEmptyOldFileAndLeavesTheOthers) {
  TitleFixture t;
  t.WriteData("TITL1.TXT", "");
  t.WriteData("titl2.txt", "東京都\n");
  ReadOldTitleSheet(t.state);
  EXPECT_FALSE(test::Exists(t.fixture.dataSetDir + "/TITL1.TXT"));
  EXPECT_EQ(test::ReadCp932(t.fixture.dataSetDir + "/titl2.txt"), "東京都\n");
  EXPECT_EQ(t.Item(5), "東京都");
}

TEST(ReadOldTitleSheet, ReplacesCodesByTheNamesOfTheLists) {
  struct Case {
    std::string list;
    std::string code;
    std::string expected;
  } cases[] = {
      {"1,Ｔ．Ｐ．\n5,Ａ．Ｐ．\n", "05", "Ａ．Ｐ．"},
      // The first record with the code's value counts.
      {"2,Ｔ．Ｐ．\n2,Ａ．Ｐ．\n", "2", "Ｔ．Ｐ．"},
      // An empty or non-numeric code matches the first code that reads as 0.
      {"1,Ｔ．Ｐ．\n0,なし\n,空欄\n", "", "なし    "},
      {"1,Ｔ．Ｐ．\nx,記号\n0,なし\n", "abc", "記号    "},
      {"1,Ｔ．Ｐ．\n", "7", "        "},
      // Names are trimmed and left-justified in 8 bytes; a split character becomes a blank.
      {"1,\"  ＫＢＭ  \"\n", "1", "ＫＢＭ  "},
      {"1,仮ベンチマーク\n", "1", "仮ベンチ"},
      {"1,A仮ベンチマーク\n", "1", "A仮ベン "},
      // A last record the end cuts short has an empty name.
      {"1,Ｔ．Ｐ．\n2", "2", "        "},
  };
  for (const Case& c : cases) {
    TitleFixture t;
    t.WriteList("L1.txt", c.list);
    t.WriteData("titl1.txt", FieldAt(16, c.code));
    ReadOldTitleSheet(t.state);
    EXPECT_EQ(t.Item(13), c.expected) << c.list << " / " << c.code;
  }

  TitleFixture t;
  t.WriteList("L2.txt", "1,ロータリー式\n2,\" 油圧式 \"\n");
  t.WriteList("L3.txt", "1,北\n3,鉛直方向\n");
  t.WriteData("titl1.txt", Record({{18, "3"}, {27, "2"}}));
  ReadOldTitleSheet(t.state);
  EXPECT_EQ(t.Item(14), "鉛直");      // cut to 4 bytes
  EXPECT_EQ(t.Item(18), " 油圧式 ");  // as read, untrimmed and uncut
}

TEST(ReadOldTitleSheet, AnAbsentListEndsTheLookups) {
  struct Case {
    const char* absent;
    const char* item13;
    const char* item18;
    const char* item14;
  } cases[] = {
      {"L1.txt", "2", "1", "3"},
      {"L2.txt", "Ａ．Ｐ．", "1", "3"},
      {"L3.txt", "Ａ．Ｐ．", "ロータリー式油圧フィード型", "3"},
  };
  for (const Case& c : cases) {
    TitleFixture t;
    std::filesystem::remove(t.fixture.newPatternDir + c.absent);
    t.WriteData("titl1.txt", kCodes);
    ReadOldTitleSheet(t.state);
    EXPECT_EQ(t.Item(13), c.item13) << c.absent;
    EXPECT_EQ(t.Item(18), c.item18) << c.absent;
    EXPECT_EQ(t.Item(14), c.item14) << c.absent;
  }
}

TEST(ReadOldTitleSheet, KeepsAnEmptyListAsAListWithoutRecords) {
  TitleFixture t;
  t.WriteList("L1.txt", "");
  t.WriteData("titl1.txt", kCodes);
  ReadOldTitleSheet(t.state);
  EXPECT_TRUE(test::Exists(t.fixture.newPatternDir + "L1.txt"));
  EXPECT_EQ(t.Item(13), "        ");
  EXPECT_EQ(t.Item(18), "ロータリー式油圧フィード型");
  EXPECT_EQ(t.Item(14), "鉛直");
}

TEST(ReadOldTitleSheet, ACodeThatIsNoUsableNumberFailsNamingItsFile) {
  TitleFixture t;
  t.WriteData("titl1.txt", FieldAt(16, "1E999"));
  EXPECT_TRUE(test::FailsNaming([&] { ReadOldTitleSheet(t.state); }, "titl1.txt"));
  TitleFixture u;
  u.WriteList("L1.txt", "1E999,Ｔ．Ｐ．\n");
  EXPECT_TRUE(test::FailsNaming([&] { ReadOldTitleSheet(u.state); }, "L1.txt"));
}

}  // namespace
}  // namespace v4
