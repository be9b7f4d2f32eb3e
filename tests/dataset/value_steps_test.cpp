// The steps that reshape values and texts or copy files, without code lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/dataset/dataset_steps.hpp"
#include "io/errors.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::DataSetTest;
using test::Lines;

using ContinuedTextStep = DataSetTest;

// A record whose depth is blank, even a quoted blank, adds its text to the entry before it.
// Records 1 to 3 thus become entry 1, and the entries get new numbers from 1 to 4. A comma inside
// quotes belongs to the text. The depth 2.345 comes out as 2.34 and not 2.35.
TEST_F(ContinuedTextStep, JoinsEachTextWithItsContinuations) {
  WriteData("N12.TXT",
            "1,1.5,地下水位は\n2,,GL-1.5m付近\n3,\" \",で確認。\n4,10,礫が多い。\n"
            "5,0.5,\"含水比、高い\"\n6,2.345,粘土\n");
  WriteData("X12.TXT", "earlier\n");
  ConvertContinuedTextFile(state, "N12", "X12.TXT");
  Lines expected{"  1,   1.50,\"地下水位はGL-1.5m付近で確認。\"", "  2,  10.00,\"礫が多い。\"",
                 "  3,   0.50,\"含水比、高い\"", "  4,   2.34,\"粘土\""};
  EXPECT_EQ(LinesOf("N12.tmp"), expected);  // the temporary file stays
  EXPECT_EQ(LinesOf("X12.TXT"), expected);
}

// There is no entry yet that the first record could continue, so its blank depth becomes 0.00. The
// source is found although its name is in lower case.
TEST_F(ContinuedTextStep, TheFirstRecordAlwaysStartsAnEntry) {
  WriteData("g101.txt", "1,,序文\n2,  ,続き\n");
  ConvertContinuedTextFile(state, "G101", "X120.TXT");
  EXPECT_EQ(LinesOf("X120.TXT"), (Lines{"  1,   0.00,\"序文続き\""}));
  EXPECT_EQ(LinesOf("G101.tmp"), (Lines{"  1,   0.00,\"序文続き\""}));
}

TEST_F(ContinuedTextStep, NumbersLinesPastNineHundredNinetyNineByTheirLastDigits) {
  std::string text;
  for (int i = 1; i <= 1001; ++i) text += std::to_string(i) + "," + std::to_string(i) + ",t\n";
  WriteData("N12.TXT", text);
  ConvertContinuedTextFile(state, "N12", "X12.TXT");
  Lines lines = LinesOf("X12.TXT");
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(lines[998], "999, 999.00,\"t\"");
  EXPECT_EQ(lines[999], "000,1000.00,\"t\"");
  EXPECT_EQ(lines[1000], "001,1001.00,\"t\"");
}

// The copy is made from the bytes just written, or, past 1 MiB, from the temporary file: both
// give the target exactly the temporary file's lines.
TEST_F(ContinuedTextStep, TheTargetIsACopyOfTheTemporaryFileSmallOrLarge) {
  // Three records stay far below 1 MiB. At about 37 bytes a line, 40000 records give about 1.48
  // million bytes, which is above the limit of 1048576.
  for (int records : {3, 40000}) {
    std::string text;
    for (int i = 1; i <= records; ++i) {
      text += std::to_string(i) + "," + std::to_string(i) + ",地下水位はGL-1.5m付近\n";
    }
    WriteData("N12.TXT", text);
    ConvertContinuedTextFile(state, "N12", "X12.TXT");
    Lines lines = LinesOf("N12.tmp");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(records));
    EXPECT_EQ(LinesOf("X12.TXT"), lines) << records;
    // Comparing sizes also catches extra bytes at the end that a comparison of lines could miss.
    EXPECT_EQ(std::filesystem::file_size(Data("X12.TXT")),
              std::filesystem::file_size(Data("N12.tmp")));
  }
  // The files of the last round are still there. This proves that the large case went past the
  // limit, which a shorter text or fewer records would silently undo.
  EXPECT_GT(std::filesystem::file_size(Data("N12.tmp")), 1u << 20);
}

TEST_F(ContinuedTextStep, ASourceWithoutARecordWritesAndCopiesNothing) {
  // The second source has bytes but only blank lines and an end-of-file mark, so it counts as
  // having no record.
  for (const std::string& bytes : {std::string(), std::string("\r\n  \r\n\x1A")}) {
    test::WriteBytes(Data("N12.TXT"), bytes);
    WriteData("X12.TXT", "earlier\n");
    ConvertContinuedTextFile(state, "N12", "X12.TXT");
    EXPECT_FALSE(HasData("N12.tmp"));
    EXPECT_EQ(LinesOf("X12.TXT"), (Lines{"earlier"}));
  }
  EXPECT_TRUE(HasData("N12.TXT"));  // not empty: it stays
}

using N5Step = DataSetTest;

// The second column is the first value scaled by 30 over the third: 10 * 30 / 30 is 10, and 5 * 30
// / 1 is 150. The other values are trimmed, set right in three characters and cut from the front,
// so "1234" gives "234".
TEST_F(N5Step, WritesThreeCharacterColumnsAndTheValueScaledToThirty) {
  WriteData("N5.TXT", "1,1.00,10,30,1,2,3,4,5,6\n2,2.00,5 ,1,,1234,\" 7 \",8,9,10\n");
  ConvertN5File(state);
  EXPECT_EQ(LinesOf("X5.txt"), (Lines{"  1,   1.00, 10, 10, 30,  1,  2,  3,  4,  5,  6",
                                      "  2,   2.00,  5,150,  1,   ,234,  7,  8,  9, 10"}));
}

// 30 / b is worked out first and then multiplied by a. For 13 and 13 the rounded quotient gives
// 29.999999999999996, which is cut to 29; multiplying first would give 30. A zero b leaves a as it
// is. 100 and 2 give 1500, cut to "500", and -0.5 is cut towards zero.
TEST_F(N5Step, ScalesInDoublePrecisionAndTruncates) {
  struct Case {
    const char* a;
    const char* b;
    const char* column;
  } cases[] = {
      {"10", "30", " 10"}, {"50", "10", "150"}, {"50", "0", " 50"},  {"13", "13", " 29"},
      {"11", "11", " 29"}, {"7.5", "0", "7.5"}, {"100", "2", "500"}, {"-1", "60", "  0"},
  };
  for (const Case& c : cases) {
    WriteData("N5.TXT", std::string("1,1.00,") + c.a + "," + c.b + ",,,,,,\n");
    ConvertN5File(state);
    Lines lines = LinesOf("X5.txt");
    ASSERT_EQ(lines.size(), 1u);
    // The line head takes 12 characters and the first column with its comma 4, so the scaled
    // column starts at index 16.
    EXPECT_EQ(lines[0].substr(16, 3), c.column) << c.a << " " << c.b;
  }
}

TEST_F(N5Step, CopiesTheHeaderFilesThatHoldData) {
  // The header ends in an end-of-file mark, which the copy must keep. The other header is empty,
  // so it must not replace the earlier "X5.hd2" even once "N5.TXT" is there.
  test::WriteBytes(Data("N5.hed"), "\x93\x79\x8D\xBB,N\r\n\x1A");
  test::WriteBytes(Data("N5.HD2"), "");
  WriteData("X5.hd2", "earlier\n");
  ConvertN5File(state);  // no N5.TXT: nothing is copied
  EXPECT_FALSE(HasData("X5.hed"));

  WriteData("N5.TXT", "1,1.00,10,30,1,2,3,4,5,6\n");
  ConvertN5File(state);
  EXPECT_EQ(test::ReadBytes(Data("X5.hed")), "\x93\x79\x8D\xBB,N\r\n\x1A");
  EXPECT_EQ(LinesOf("X5.hd2"), (Lines{"earlier"}));
}

using G41Step = DataSetTest;

// The source's three values come first, then two from "G41B.txt" and four from "G41A.txt". A
// missing or empty side file leaves its columns blank. The surplus third record of the first side
// file is ignored, and 1000 is cut to "000".
TEST_F(G41Step, MergesTheValuesOfTheSideFiles) {
  WriteData("G41.TXT", "1,1.00,1,22,333\n2,2.00,4444,5,\n");
  struct Case {
    const char* side_a;  // nullptr: absent
    const char* side_b;
    Lines expected;
  } cases[] = {
      {nullptr,
       nullptr,
       {"  1,   1.00,  1, 22,333,   ,   ,   ,   ,   ,   ",
        "  2,   2.00,444,  5,   ,   ,   ,   ,   ,   ,   "}},
      {"1,x,a1,a2,a3,a4\n2,x,5,6,7,8\n3,x,9,9,9,9\n",
       "",
       {"  1,   1.00,  1, 22,333,   ,   , a1, a2, a3, a4",
        "  2,   2.00,444,  5,   ,   ,   ,  5,  6,  7,  8"}},
      {nullptr,
       "1,x,b1,b2\n2,x,1000,\n",
       {"  1,   1.00,  1, 22,333, b1, b2,   ,   ,   ,   ",
        "  2,   2.00,444,  5,   ,000,   ,   ,   ,   ,   "}},
  };
  for (const Case& c : cases) {
    // Both side files are removed first, so that one case does not leave its file to the next.
    std::filesystem::remove(Data("G41A.txt"));
    std::filesystem::remove(Data("G41B.txt"));
    if (c.side_a) WriteData("G41A.txt", c.side_a);
    if (c.side_b) WriteData("G41B.txt", c.side_b);
    ConvertG41File(state);
    EXPECT_EQ(LinesOf("R41.txt"), c.expected);
    if (c.side_b && std::string(c.side_b).empty()) {
      EXPECT_FALSE(HasData("G41B.txt"));
    }
  }
}

// One side record for two source records stops the step, since the second line would have no
// values to take.
TEST_F(G41Step, ASideFileWithFewerRecordsIsAFailure) {
  WriteData("G41.TXT", "1,1.00,1,2,3\n2,2.00,1,2,3\n");
  WriteData("G41B.txt", "1,x,b1,b2\n");
  EXPECT_THROW(ConvertG41File(state), ConversionError);
}

using MitudoStep = DataSetTest;

// The two values pass through at their own length, even when empty, while field 2 keeps its last
// seven characters.
TEST_F(MitudoStep, AddsTwoBlankColumns) {
  WriteData("MITUDO.TXT", "1,1.00,1.85,2.65\n2,12345678,,\n");
  ConvertMitudoFile(state);
  EXPECT_EQ(LinesOf("X14.txt"),
            (Lines{"  1,   1.00,1.85,2.65,   ,           ", "  2,2345678,,,   ,           "}));
}

using CopyStep = DataSetTest;

// Bytes are compared and not decoded text, so a copy that went through a change of encoding would
// show. An empty source is deleted and leaves the earlier copy alone.
TEST_F(CopyStep, CopiesG100ByteForByte) {
  const std::string bytes = "1,1.00,\x8E\x8E\x8C\xB1\r\n2,2.00,\xED\x40\r\n";
  test::WriteBytes(Data("G100.TXT"), bytes);
  CopyG100File(state);
  EXPECT_EQ(test::ReadBytes(Data("K100.TXT")), bytes);

  test::WriteBytes(Data("G100.TXT"), "");
  CopyG100File(state);
  EXPECT_FALSE(HasData("G100.TXT"));
  EXPECT_EQ(test::ReadBytes(Data("K100.TXT")), bytes);
}

// Only fields 3 and 6 of the source are used, in columns of seven and nine characters that keep
// the end of a longer value: "1234567890" becomes "234567890". Eleven blank columns fill the rest
// of the line.
TEST_F(CopyStep, G9033FillsTheWideLine) {
  WriteData("G9033.TXT", "1,1.00,1.5,x,y,2.25\n2,2.00,12345678,,,1234567890\n");
  ConvertG9033File(state);
  std::string blanks;
  for (int i = 0; i < 11; ++i) blanks += ",         ";
  EXPECT_EQ(LinesOf("L202.txt"), (Lines{"  1,   1.00,    1.5,     2.25" + blanks,
                                        "  2,   2.00,2345678,234567890" + blanks}));
}

}  // namespace
}  // namespace v4
