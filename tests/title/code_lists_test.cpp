/*
 * Checks how a name is turned into its code in a code list, and how a name that is not there is
 * appended under a new code. The lists are files on disk that each test's TitleFixture writes
 * afresh, so a record appended in one case is not seen by the next. Since an append changes the
 * list as well as giving a code, the checks compare both the result and the bytes left behind. The
 * last test runs lookups by name and by code over one conversion state and counts the reads of the
 * list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "convert/title/title_lists.hpp"
#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/forwarding_file_system.hpp"
#include "title_fixture.hpp"

namespace v4 {
namespace {

using test::TitleFixture;

// The rows around 99 fix the upper limit. A largest code of 98.5 counts as 98, so 99 is still
// given; 99.5 counts as 100, so the default comes back and the list keeps its bytes.
TEST(CodeOfName, FindsTheCodeOrAppendsTheNameUnderTheNextCode) {
  struct Case {
    const char* why;
    std::string list;  // bytes
    std::string name;
    ListNameForm form;
    std::string expected_code;
    std::string expected_list;  // bytes afterwards
  } cases[] = {
      {"a match gives the code as read", "1,a\r\n05,b\r\n", "  b ", ListNameForm::kTrimmed, "05",
       "1,a\r\n05,b\r\n"},
      {"names of L1 are compared trimmed", "1,\" b \"\r\n", "b", ListNameForm::kTrimmed, "1",
       "1,\" b \"\r\n"},
      {"names of L2 and L3 are compared as read", "1,\" b \"\r\n", "b", ListNameForm::kAsRead, "2",
       "1,\" b \"\r\n2,b\r\n"},
      {"the comparison is exact", "1,\x82\x82\r\n2,B\r\n", "b", ListNameForm::kTrimmed, "3",
       "1,\x82\x82\r\n2,B\r\n3,b\r\n"},
      {"a new name takes the largest code plus 1", "3,a\r\n7,b\r\n2,c\r\n", " d  ",
       ListNameForm::kTrimmed, "8", "3,a\r\n7,b\r\n2,c\r\n8,d\r\n"},
      {"the first code of an empty list is 1", "", "d", ListNameForm::kAsRead, "1", "1,d\r\n"},
      {"negative codes leave the first new code at 1", "-5,a\r\n", "d", ListNameForm::kAsRead, "1",
       "-5,a\r\n1,d\r\n"},
      {"a largest code of 98 lets 99 be appended", "98,a\r\n", "d", ListNameForm::kAsRead, "99",
       "98,a\r\n99,d\r\n"},
      {"a largest code of 99 takes no new record", "99,a\r\n", "d", ListNameForm::kAsRead, " ",
       "99,a\r\n"},
      {"codes are rounded half to even (98.5 is 98)", "98.5,a\r\n", "d", ListNameForm::kAsRead,
       "99", "98.5,a\r\n99,d\r\n"},
      {"codes are rounded half to even (99.5 is 100)", "99.5,a\r\n", "d", ListNameForm::kAsRead,
       " ", "99.5,a\r\n"},
      {"a blank name matches an empty name", "1,a\r\n2,\r\n", "   ", ListNameForm::kTrimmed, "2",
       "1,a\r\n2,\r\n"},
      {"a blank name is never appended", "1,a\r\n", "   ", ListNameForm::kTrimmed, " ", "1,a\r\n"},
      {"a match without a code gives the default", ",a\r\n", "a", ListNameForm::kAsRead, " ",
       ",a\r\n"},
      {"a name with a comma is quoted", "1,a\r\n", "d,e", ListNameForm::kAsRead, "2",
       "1,a\r\n2,\"d,e\"\r\n"},
      {"a last line without CR LF is ended first", "1,a", "d", ListNameForm::kAsRead, "2",
       "1,a\r\n2,d\r\n"},
      {"end-of-file bytes are removed first", "1,a\r\n\x1A", "d", ListNameForm::kAsRead, "2",
       "1,a\r\n2,d\r\n"},
      {"empty lines at the end are removed first", "1,a\r\n\r\n", "d", ListNameForm::kAsRead, "2",
       "1,a\r\n2,d\r\n"},
      {"Japanese names in code page 932", "1,\x96\x6B\r\n", "\x93\x8C", ListNameForm::kAsRead, "2",
       "1,\x96\x6B\r\n2,\x93\x8C\r\n"},
  };
  for (const Case& c : cases) {
    TitleFixture t;
    test::WriteBytes(t.fixture.newPatternDir + "L1.txt", c.list);
    // The file is "L1.txt" in every row, so the form passed, not the file name, decides whether
    // names are trimmed. The blank at the end is the default that comes back when no code can be
    // given.
    std::u16string code = CodeOfName(t.state, "L1.txt", DecodeCp932(c.name), c.form, u" ");
    EXPECT_EQ(EncodeCp932(code), c.expected_code) << c.why;
    EXPECT_EQ(test::ReadBytes(t.fixture.newPatternDir + "L1.txt"), c.expected_list) << c.why;
  }
}

TEST(CodeOfName, FindsAnAppendedNameWithACommaAgain) {
  TitleFixture t;
  // The fixture's list ends with code 2, so the new name gets 3. The second call has to read the
  // quoted field back as d,e; otherwise it would append the name again as 4, and the last call
  // would give 5.
  EXPECT_EQ(CodeOfName(t.state, "L2.txt", u"d,e", ListNameForm::kAsRead, u" "), u"3");
  EXPECT_EQ(CodeOfName(t.state, "L2.txt", u"d,e", ListNameForm::kAsRead, u" "), u"3");
  EXPECT_EQ(CodeOfName(t.state, "L2.txt", u"f", ListNameForm::kAsRead, u" "), u"4");
}

TEST(CodeOfName, RefusesANameThatWouldNotReadBack) {
  TitleFixture t;
  const std::string path = t.fixture.newPatternDir + "L2.txt";
  const std::string before = test::ReadBytes(path);
  // A name with both a comma and a quote is refused with an error that names the list, and the
  // bytes compared below show that nothing was written before the refusal.
  EXPECT_TRUE(test::FailsNaming(
      [&] { CodeOfName(t.state, "L2.txt", u"d,\"e", ListNameForm::kAsRead, u" "); }, path));
  EXPECT_EQ(test::ReadBytes(path), before);
}

TEST(CodeOfName, FailsOnAMissingListOrACodeBeyond16Bits) {
  struct Case {
    const char* list;  // nullptr: no list
    const char* expected;
  } cases[] = {
      {nullptr, "the code list \""},
      {"40000,a\r\n", "does not fit a 16-bit integer"},
  };
  for (const Case& c : cases) {
    TitleFixture t;
    std::string path = t.fixture.newPatternDir + "L3.txt";
    // The fixture has already written this list, so it must go before the case without one. 40000
    // in the other case is above 32767, the largest signed 16-bit value.
    std::filesystem::remove(path);
    if (c.list) test::WriteBytes(path, c.list);
    EXPECT_TRUE(
        test::FailsNaming([&] { CodeOfName(t.state, "L3.txt", u"d", ListNameForm::kAsRead, u" "); },
                          path, c.expected));
    // A failed lookup must not create the list that was missing.
    EXPECT_EQ(test::Exists(path), c.list != nullptr);
  }
}

// The real file system telling the same stamp for every file, as if none ever changed, or no
// stamp at all; it counts the reads of "L2.txt".
class FixedStamps final : public ForwardingFileSystem {
 public:
  explicit FixedStamps(std::optional<FileStamp> stamp)
      : ForwardingFileSystem(SystemFileSystem()), stamp_(stamp) {}
  std::optional<FileStamp> StampOf(const std::string&) override { return stamp_; }
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    // Counts by file name alone, whatever the directory, and before the open, so an open that
    // fails would count too.
    if (SplitPath(path).name == "L2.txt") ++reads;
    return inner().OpenRead(path);
  }
  std::atomic<int> reads = 0;

 private:
  std::optional<FileStamp> stamp_;
};

TEST(TitleLists, BothLookupsShareWhatIsHeldAndSeeTheRecordsTheRunAppends) {
  struct Case {
    const char* why;
    std::optional<FileStamp> stamp;
    // Five lookups follow, one of which appends. Without stamps each lookup reads, and the append
    // adds one: 5 + 1 = 6. With a constant stamp only the first lookup, the append and the first
    // lookup after it read: 3.
    int reads;  // of "L2.txt"; the append reads the list's end itself
  } cases[] = {
      {"no change told: read once, by the append and once after it", FileStamp{}, 3},
      {"no stamps: every lookup reads the list", std::nullopt, 6},
  };
  for (const Case& c : cases) {
    TitleFixture t;
    FixedStamps files(c.stamp);
    // The fixture's own state does not use the counting file system, so a second state is built
    // over it and given the fixture's directories.
    ConversionState state(files);
    state.newPatternDir = t.fixture.newPatternDir;
    state.dataSetDir = t.fixture.dataSetDir;
    const std::string source = t.Data("titl1.txt");
    // The old title sheet of one data set and the new one.
    EXPECT_EQ(FindNameOfCode(state, "L2.txt", u"2", source).name, u"ロータリー式機械式") << c.why;
    EXPECT_EQ(CodeOfName(state, "L2.txt", u"ロータリー式機械式", ListNameForm::kAsRead, u" "), u"2")
        << c.why;
    // A new name is appended; the lookups after it find it.
    EXPECT_EQ(CodeOfName(state, "L2.txt", u"d", ListNameForm::kAsRead, u" "), u"3") << c.why;
    EXPECT_EQ(FindNameOfCode(state, "L2.txt", u"3", source).name, u"d") << c.why;
    EXPECT_EQ(CodeOfName(state, "L2.txt", u"d", ListNameForm::kAsRead, u" "), u"3") << c.why;
    EXPECT_EQ(t.ListText("L2.txt"), "1,ロータリー式油圧フィード型\n2,ロータリー式機械式\n3,d\n")
        << c.why;
    EXPECT_EQ(files.reads, c.reads) << c.why;
  }
}

}  // namespace
}  // namespace v4
