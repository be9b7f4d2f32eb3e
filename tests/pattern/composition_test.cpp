/*
 * Runs ConvertLayerPattern against small pattern files in a temporary directory and compares the
 * bytes it leaves behind. The old SIP, KSP and MAP files are the input; the composed elements go
 * to the new directory's "KSPAT.DAT", and "KSPCNTL.DAT" says which element records belong to which
 * pattern number. The first tests start from a new directory without patterns and look at
 * composing and at the search of the old control files. The InsertionTest cases start from
 * patterns already in place, where a new one has to be put between them by number. The failing
 * cases also check that a refused pattern leaves the files and the name list as they were.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "pattern/layer_pattern.hpp"
#include "pattern/shared_copies.hpp"
#include "support/pattern_records.hpp"
#include "tables/load_tables.hpp"

namespace v4 {
namespace {

using test::Control;
using test::Element;
using test::OldControl;
using test::OldElement;
using test::TempDir;

// Old patterns: SHITU 10 (one group of two members, behind a control record of another
// number and before a second one of the same number), KISHITU 20 (two groups), MAJIRI 30 (a
// run that ends before its counts do).
void WriteOldPatterns(const std::string& old) {
  // OldControl takes the pattern number and the first element record. A search for 10 has to pass
  // number 11 and stop at the first 10, which begins at record 1; the later 10 would begin at
  // record 4 and give the wrong elements.
  test::WriteBytes(old + "SIPCNTL.DAT", OldControl(11, 4) + OldControl(10, 1) + OldControl(10, 4));
  // A group is a head followed by its members. The fourth value of the head is the member count,
  // here 2, and the fifth value of a pattern's first head is the number of groups, here 1. The 9
  // that ends the first member comes out as 0 in the composed pattern, and the fourth record lies
  // outside the pattern, so it shows up in the result if reading runs on too far.
  test::WriteBytes(old + "SIPAT.DAT", OldElement({1, 4, 3, 2, 1}) + OldElement({5, 2, 7, 3, 9}) +
                                          OldElement({8, 1, 9, 6, 0}) +
                                          OldElement({9, 9, 9, 0, 1}));
  test::WriteBytes(old + "KSPCNTL.DAT", OldControl(20, 1));
  // Two groups: the first has one member, the second is a head with a member count of 0. Its fifth
  // value, 7, is no group count and has to come through unchanged.
  test::WriteBytes(old + "KSPAT.DAT", OldElement({2, 6, 1, 1, 2}) + OldElement({10, 3, 12, 4, 0}) +
                                          OldElement({3, 8, 0, 0, 7}));
  test::WriteBytes(old + "MAPCNTL.DAT", OldControl(30, 1));
  // The head promises five members and four groups, but two records follow. Reading has to stop at
  // the end of the file.
  test::WriteBytes(old + "MAPAT.DAT", OldElement({1, 1, 1, 5, 4}) + OldElement({2, 2, 2, 2, 0}) +
                                          OldElement({3, 3, 3, 3, 0}));
}

// Gives the pattern numbers per component, first soil before second. A 0 stands for no pattern, so
// the second soil can be left out.
ComponentPatterns Patterns(std::int16_t shitu0, std::int16_t kishitu0, std::int16_t majiri0,
                           std::int16_t shitu1 = 0, std::int16_t kishitu1 = 0,
                           std::int16_t majiri1 = 0) {
  // The components count from 1: SHITU, KISHITU, MAJIRI. The braces zero the array, so slot 0
  // holds no stray number.
  ComponentPatterns p{};
  p[1] = {shitu0, shitu1};
  p[2] = {kishitu0, kishitu1};
  p[3] = {majiri0, majiri1};
  return p;
}

// Each case has a new directory of its own, so the composed pattern gets number 1000 and begins at
// element record 1. What differs between the cases is the composition.
TEST(ConvertLayerPattern, ComposesTheNewPatternFromTheOldOnes) {
  struct Case {
    const char* what;
    // Not 0 for a layer of two alternating soils. The second soil's numbers count only then, and a
    // closing group of one member is added, even when no component has a pattern.
    std::int16_t alternating;
    ComponentPatterns patterns;
    // The expected records in file order. For KISHITU each member is followed by a copy with its
    // second and fourth values 32 higher: 3 and 4 become 35 and 36, and the head's member count
    // goes from 1 to 2. For alternating soils the head's second value and the members' first and
    // third are halved, a half going to the even neighbour: 5 gives 2, 7 gives 4, 9 gives 4. The
    // second soil's members are then shifted by 32, so 2 and 4 become 34 and 36.
    std::string elements;
  } cases[] = {
      {"one soil, SHITU", 0, Patterns(10, 0, 0),
       Element({1, 4, 3, 2, 1}) + Element({5, 2, 7, 3, 0}) + Element({8, 1, 9, 6, 0})},
      {"KISHITU members are doubled", 0, Patterns(0, 20, 0),
       Element({2, 6, 1, 2, 2}) + Element({10, 3, 12, 4, 0}) + Element({10, 35, 12, 36, 0}) +
           Element({3, 8, 0, 0, 7})},
      {"the first head counts the groups of all components", 0, Patterns(10, 20, 0),
       Element({1, 4, 3, 2, 3}) + Element({5, 2, 7, 3, 0}) + Element({8, 1, 9, 6, 0}) +
           Element({2, 6, 1, 2, 2}) + Element({10, 3, 12, 4, 0}) + Element({10, 35, 12, 36, 0}) +
           Element({3, 8, 0, 0, 7})},
      {"alternating: halved, the second soil shifted, one more group", 1, Patterns(10, 0, 0, 10),
       Element({1, 2, 3, 2, 3}) + Element({2, 2, 4, 3, 0}) + Element({4, 1, 4, 6, 0}) +
           Element({1, 2, 3, 2, 1}) + Element({34, 2, 36, 3, 0}) + Element({36, 1, 36, 6, 0}) +
           Element({1, 0, 0, 1, 1}) + Element({36, 0, 36, 64, 0})},
      {"a run that ends early gives what was read", 0, Patterns(0, 0, 30),
       Element({1, 1, 1, 5, 4}) + Element({2, 2, 2, 2, 0}) + Element({3, 3, 3, 3, 0})},
      {"a number no control record carries gives nothing", 0, Patterns(99, 0, 0), ""},
      {"the second soil of a layer that does not alternate is not looked at", 0,
       Patterns(0, 0, 0, 10, 20, 30), ""},
      {"alternating without patterns: only the closing group", 1, Patterns(0, 0, 0),
       Element({1, 0, 0, 1, 1}) + Element({36, 0, 36, 64, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::StateFixture fixture(dir);
    WriteOldPatterns(fixture.oldPatternDir);
    // Composing reads the old directory's setting anew.
    fixture.state.oldPatternDir.clear();
    // The result is the new pattern's number as text, not the elements; those are read back from
    // the files below.
    EXPECT_EQ(
        TextToUtf8(ConvertLayerPattern(fixture.state, u"礫混じり砂", c.alternating, c.patterns)),
        "1000");
    // An element record is five 16-bit values, 10 bytes. A case without elements gives n = 0 and
    // the control range 1 to 0, which is how an empty pattern is written: the last record one
    // before the first.
    const std::int32_t n = static_cast<std::int32_t>(c.elements.size() / 10);
    EXPECT_EQ(test::ReadBytes(fixture.newPatternDir + "KSPAT.DAT"), c.elements);
    EXPECT_EQ(test::ReadBytes(fixture.newPatternDir + "KSPCNTL.DAT"), Control(1, n, 1000));
  }
}

// The number field is text and can hold more than 16 bits, such as 4E4 for 40000. The error
// depends on which fields the search gets to: it reads numbers in file order, stops at the first
// match, and takes the first record from the matching control record alone.
TEST(ConvertLayerPattern, APatternNumberTheSearchReadsMustFit16Bits) {
  // An old control record with its fields as they stand in the file: first record, a second
  // number, the pattern number, 24 bytes of text.
  const auto raw = [](const char* first, const char* number) {
    return std::string(first) + "   0" + number + std::string(24, ' ');
  };
  // The good record that most MAJIRI cases combine with a bad one. Whether it stands before or
  // behind the bad one decides between success and failure.
  const std::string majiri = OldControl(30, 1);
  struct Case {
    const char* what;
    // The other old files stay as WriteOldPatterns made them, so a failure can come from this file
    // alone.
    const char* file;  // the old control file replaced
    std::string control;
    ComponentPatterns patterns;
    const char* message;  // empty: the pattern is composed
  } cases[] = {
      {"an unfit number before the wanted one", "MAPCNTL.DAT", raw("   1", "1E39") + majiri,
       Patterns(0, 0, 30),
       "the number 1E+39 does not fit a 16-bit integer in record 1 of \"%d/MAPCNTL.DAT\""},
      {"an unfit number and no wanted one: every record is read", "SIPCNTL.DAT",
       OldControl(11, 4) + raw("   1", " 4E4") + OldControl(12, 1), Patterns(10, 0, 0),
       "the number 40000 does not fit a 16-bit integer in record 2 of \"%d/SIPCNTL.DAT\""},
      {"a negative unfit number", "KSPCNTL.DAT", raw("   1", "-5E5") + OldControl(20, 1),
       Patterns(0, 20, 0), "does not fit a 16-bit integer in record 1 of \"%d/KSPCNTL.DAT\""},
      {"an unfit number behind the wanted one is not read", "MAPCNTL.DAT",
       majiri + raw("   1", "1E39"), Patterns(0, 0, 30), ""},
      {"an unfit first record of a record passed over is not read", "MAPCNTL.DAT",
       raw("1E39", "  31") + majiri, Patterns(0, 0, 30), ""},
      {"a file of a component without a pattern is not searched", "MAPCNTL.DAT",
       raw("   1", "1E39"), Patterns(10, 0, 0), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::StateFixture fixture(dir);
    WriteOldPatterns(fixture.oldPatternDir);
    test::WriteBytes(fixture.oldPatternDir + c.file, c.control);
    fixture.state.oldPatternDir.clear();
    // An accepted case needs no more than a composed pattern that is not empty; its exact elements
    // are the concern of the test above.
    if (*c.message == '\0') {
      ConvertLayerPattern(fixture.state, u"砂", 0, c.patterns);
      EXPECT_NE(test::ReadBytes(fixture.newPatternDir + "KSPAT.DAT"), "");
      continue;
    }
    std::string message = c.message;
    // The directory name already ends in a slash, so the slash of the placeholder is replaced with
    // it. Each failing message has to contain "%d/", as replace throws when find comes back
    // without a position.
    message.replace(message.find("%d/"), 3, fixture.oldPatternDir);
    try {
      ConvertLayerPattern(fixture.state, u"砂", 0, c.patterns);
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
      // A part of the message is enough here, which lets the negative case leave out how its
      // number is printed.
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
    // Nothing is registered: the incomplete pattern never reaches the shared pattern set.
    EXPECT_FALSE(test::Exists(fixture.newPatternDir + "KISHITU.TXT"));
    // Composing comes before any write to the new directory, so a failure while reading the old
    // files leaves no pattern file behind.
    EXPECT_FALSE(test::Exists(fixture.newPatternDir + "KSPAT.DAT"));
  }
}

// Missing old patterns are no error. The name still gets a number and a control record, with an
// empty range.
TEST(ConvertLayerPattern, WithoutOldPatternFilesTheComponentsGiveNothing) {
  TempDir dir;
  test::StateFixture fixture(dir);
  // A "Patdat.ini" without a usable second line names no directory.
  test::WriteCp932(fixture.settingsDir + "/Patdat.ini", "[PATDAT]\n");
  // The files are there but no setting leads to them, so an empty result shows that the directory
  // is taken from "Patdat.ini".
  WriteOldPatterns(fixture.oldPatternDir);
  ConvertLayerPattern(fixture.state, u"砂", 0, Patterns(10, 20, 30));
  EXPECT_EQ(fixture.state.oldPatternDir, "");
  EXPECT_EQ(test::ReadBytes(fixture.newPatternDir + "KSPAT.DAT"), "");
  // An old directory without the files: nothing either, and nothing is created there.
  test::WriteCp932(fixture.settingsDir + "/Patdat.ini", "[PATDAT]\n" + (dir / "empty/") + "\n");
  // Another soil name, so that a second pattern is made. It gets 1001, and since the first one
  // took up no element records, both ranges are 1 to 0.
  ConvertLayerPattern(fixture.state, u"粘土", 0, Patterns(10, 20, 30));
  EXPECT_EQ(test::ReadBytes(fixture.newPatternDir + "KSPAT.DAT"), "");
  EXPECT_EQ(test::ReadBytes(fixture.newPatternDir + "KSPCNTL.DAT"),
            Control(1, 0, 1000) + Control(1, 0, 1001));
  EXPECT_FALSE(test::Exists(dir / "empty"));
}

// A new directory that already holds patterns on both sides of the next free number. The new
// pattern gets 1001, following 1000, so 4000 and 4100 have to make room for it.
class InsertionTest : public ::testing::Test {
 protected:
  // Patterns 1000 (records 1 and 2), 4000 (3 and 4) and 4100 (5).
  void SetUp() override {
    WriteOldPatterns(fixture_.oldPatternDir);
    // Five records that differ from one another, so a lost, doubled or misplaced one shows in the
    // byte comparison.
    elements_ = {Element({1, 1, 1, 1, 1}), Element({2, 2, 2, 2, 2}), Element({3, 3, 3, 3, 3}),
                 Element({4, 4, 4, 4, 4}), Element({5, 5, 5, 5, 5})};
    std::string all;
    for (const std::string& e : elements_) all += e;
    test::WriteBytes(dir_ + "KSPAT.DAT", all);
    test::WriteBytes(dir_ + "KSPCNTL.DAT", Control(1, 2, 1000, std::string(24, 'A')) +
                                               Control(3, 4, 4000, std::string(24, 'B')) +
                                               Control(5, 5, 4100, std::string(24, 'C')));
    // Loaded after the files are written, so that the table in memory and the control file agree
    // when a test begins.
    fixture_.state.ksTable = LoadPatternTable(fixture_.state.fs, fixture_.state.newPatternDir);
  }

  // Members are initialized in the order they are declared: the fixture needs the directory, and
  // dir_ is copied from the fixture. Reordering them would read a member before it is built.
  TempDir root_;
  test::StateFixture fixture_{root_};
  std::string dir_ = fixture_.newPatternDir;
  std::vector<std::string> elements_;
};

// Three new records take places 3 to 5. Pattern 4000 goes from 3 to 4 to 6 to 7, and pattern 4100
// from 5 to 8, while pattern 1000, with a lower number, keeps its range.
TEST_F(InsertionTest, LaterPatternsMoveOnToMakeRoom) {
  ConvertLayerPattern(fixture_.state, u"砂", 0, Patterns(10, 0, 0));
  const std::string composed =
      Element({1, 4, 3, 2, 1}) + Element({5, 2, 7, 3, 0}) + Element({8, 1, 9, 6, 0});
  EXPECT_EQ(test::ReadBytes(dir_ + "KSPAT.DAT"),
            elements_[0] + elements_[1] + composed + elements_[2] + elements_[3] + elements_[4]);
  EXPECT_EQ(test::ReadBytes(dir_ + "KSPCNTL.DAT"), Control(1, 2, 1000, std::string(24, 'A')) +
                                                       Control(3, 5, 1001) +
                                                       Control(6, 7, 4000, std::string(24, 'B')) +
                                                       Control(8, 8, 4100, std::string(24, 'C')));
  // The table in memory has to follow the file, or the next insertion would work with old ranges
  // and might give out 1001 again.
  const auto& table = fixture_.state.ksTable.entries;
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1].number, 1001);
  EXPECT_EQ(table[2].firstRecord, 6.0f);
  EXPECT_EQ(table[3].lastRecord, 8.0f);
  EXPECT_EQ(NewPatternNumber(fixture_.state.ksTable), 1002);
}

// With no elements the ranges of 4000 and 4100 move by 0, but their control records still go down
// one place in the file to let 1001 in between. Its range is 3 to 2: empty, and placed where its
// elements would have begun.
TEST_F(InsertionTest, AnEmptyPatternStillMovesTheControlRecords) {
  ConvertLayerPattern(fixture_.state, u"砂", 0, Patterns(0, 0, 0));
  std::string all;
  for (const std::string& e : elements_) all += e;
  EXPECT_EQ(test::ReadBytes(dir_ + "KSPAT.DAT"), all);
  EXPECT_EQ(test::ReadBytes(dir_ + "KSPCNTL.DAT"), Control(1, 2, 1000, std::string(24, 'A')) +
                                                       Control(3, 2, 1001) +
                                                       Control(3, 4, 4000, std::string(24, 'B')) +
                                                       Control(5, 5, 4100, std::string(24, 'C')));
}

// Two whole records and 4 bytes make 24 bytes. The place for record 3 is counted in whole records,
// at byte 20, so the new elements overwrite the stray bytes instead of following them.
TEST_F(InsertionTest, WithNothingToMoveThePatternGoesAfterTheLastRecord) {
  // Only pattern 1000, and a stray part of a record behind the elements.
  test::WriteBytes(dir_ + "KSPAT.DAT", elements_[0] + elements_[1] + "xxxx");
  test::WriteBytes(dir_ + "KSPCNTL.DAT", Control(1, 2, 1000));
  fixture_.state.ksTable = {};
  fixture_.state.ksTable = LoadPatternTable(fixture_.state.fs, fixture_.state.newPatternDir);
  ConvertLayerPattern(fixture_.state, u"砂", 0, Patterns(10, 0, 0));
  EXPECT_EQ(test::ReadBytes(dir_ + "KSPAT.DAT"),
            elements_[0] + elements_[1] + Element({1, 4, 3, 2, 1}) + Element({5, 2, 7, 3, 0}) +
                Element({8, 1, 9, 6, 0}));
  EXPECT_EQ(test::ReadBytes(dir_ + "KSPCNTL.DAT"), Control(1, 2, 1000) + Control(3, 5, 1001));
}

// A range that moves is held to stricter rules than one that stays: even an empty one has to begin
// at record 1 or later and no further than just behind the last element record. The range 3 to 2
// passes, 0 to -1 does not. Adding 3 to a range near INT32_MAX would overflow, which has to be
// found before the sum is made.
TEST_F(InsertionTest, AControlRecordThatMustMoveIsCheckedBeforeAnythingIsWritten) {
  // The new pattern (number 1001, three records) makes every record numbered 4000 and more move.
  constexpr std::int32_t kMax = INT32_MAX;
  // Keeps 1000 as the highest number below 4000, so the new pattern is 1001 in every case and the
  // record after it has to move.
  const std::string kFirst = Control(1, 2, 1000);
  struct Case {
    const char* what;
    std::string control;
    const char* message;  // empty: the insertion is made
  } cases[] = {
      {"the reported record: 200,000,000 to 1", kFirst + Control(200000000, 1, 4000),
       "control record 2 of \"%c\" names element records 200000000 to 1, a range that ends "
       "before it begins"},
      {"a range two records backwards", kFirst + Control(5, 3, 4000), "records 5 to 3, a range"},
      {"a range that begins at 0", kFirst + Control(0, 2, 4000),
       "records 0 to 2, but \"%e\" begins with record 1"},
      {"a negative first record", kFirst + Control(-7, 2, 4000), "records -7 to 2, but"},
      {"an empty pattern before record 1", kFirst + Control(0, -1, 4000), "records 0 to -1, but"},
      {"a range past the last element record", kFirst + Control(3, 9, 4000),
       "records 3 to 9, but \"%e\" holds 5"},
      {"an empty pattern far past the end", kFirst + Control(200000000, 199999999, 4000),
       "records 200000000 to 199999999, but \"%e\" holds 5"},
      {"a range at the last record number lies behind the last element record",
       kFirst + Control(kMax - 1, kMax, 4000),
       "records 2147483646 to 2147483647, but \"%e\" holds 5"},
      {"an empty pattern at the last record number", kFirst + Control(kMax, kMax - 1, 4000),
       "which cannot move 3 records on"},
      {"a bad record below a good one: nothing moves",
       kFirst + Control(9, 9, 4000) + Control(3, 5, 4100), "control record 2 of"},
      {"a backwards range within the element records that does not move is let be",
       Control(200000000, 1, 900) + kFirst + Control(3, 5, 4000), ""},
      {"an empty pattern that moves", kFirst + Control(3, 2, 4000) + Control(3, 5, 4100), ""},
  };
  std::string all;
  for (const std::string& e : elements_) all += e;
  // Loops because a message may lack a placeholder or, in principle, repeat one.
  const auto replace = [&](std::string text) {
    for (std::size_t at; (at = text.find("%c")) != std::string::npos;) {
      text.replace(at, 2, dir_ + "KSPCNTL.DAT");
    }
    for (std::size_t at; (at = text.find("%e")) != std::string::npos;) {
      text.replace(at, 2, dir_ + "KSPAT.DAT");
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(dir_ + "KSPAT.DAT", all);
    test::WriteBytes(dir_ + "KSPCNTL.DAT", c.control);
    // An accepted case registers the name, so a later one would find "KISHITU.TXT" already there.
    // The list files and what the state holds of the shared files are dropped to make the cases
    // independent of their order.
    std::remove((dir_ + "KISHITU.TXT").c_str());
    std::remove((dir_ + "XKISHITU.TXT").c_str());
    fixture_.state.patterns.shared.reset();
    if (*c.message == '\0') {
      ConvertLayerPattern(fixture_.state, u"砂", 0, Patterns(10, 0, 0));
      // An upper bound, as the cases differ in how many elements they keep: the file may grow by
      // the three new records of 10 bytes and no more.
      EXPECT_LE(test::ReadBytes(dir_ + "KSPAT.DAT").size(), all.size() + 3 * 10);
      // One control record is 34 bytes, and exactly one is added.
      EXPECT_EQ(test::ReadBytes(dir_ + "KSPCNTL.DAT").size(), c.control.size() + 34);
      continue;
    }
    try {
      ConvertLayerPattern(fixture_.state, u"砂", 0, Patterns(10, 0, 0));
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
      EXPECT_NE(std::string(error.what()).find(replace(c.message)), std::string::npos)
          << error.what();
    }
    // The name is not registered and no shared file changes, nor is a temporary one left.
    EXPECT_FALSE(test::Exists(dir_ + "KISHITU.TXT"));
    EXPECT_FALSE(test::Exists(dir_ + "XKISHITU.TXT"));
    // The checks come before the first write. Were a record moved before a later one is refused,
    // the control file and the element file would no longer match.
    EXPECT_EQ(test::ReadBytes(dir_ + "KSPCNTL.DAT"), c.control);
    EXPECT_EQ(test::ReadBytes(dir_ + "KSPAT.DAT"), all);
    EXPECT_FALSE(test::Exists(dir_ + "KSPAT.DAT.v4new"));
  }
}

TEST_F(InsertionTest, EveryControlRecordMustNameRecordsOfThePatternFile) {
  // The new pattern (number 1001 unless a case's records carry larger ones, three records).
  // A pattern that does not move keeps its records, which the new one would share when
  // "KSPAT.DAT" lacks them; only an empty range (the last record one before the first) may lie
  // anywhere.
  std::string all;
  for (const std::string& e : elements_) all += e;
  const std::string composed =
      Element({1, 4, 3, 2, 1}) + Element({5, 2, 7, 3, 0}) + Element({8, 1, 9, 6, 0});
  const std::string empty_patterns = Control(1, 0, 1000) + Control(1, 0, 1001);
  struct Case {
    const char* what;
    // An absent file and an empty one are separate cases. They give the same message and, when the
    // insertion succeeds, the same result, with the absent file created.
    std::optional<std::string> elements;  // nothing: "KSPAT.DAT" is absent
    std::string control;
    // Unlike in the test above, the whole message is compared, so the number of the control record
    // counts too. In the file cut to 25 bytes two whole records remain and the 5 bytes left over
    // are not counted, hence "holds 2".
    const char* message;  // empty: the insertion is made
    std::string newElements;
    // In the case of empty ranges, 1020 is the highest number below 4000, so the new pattern is
    // 1021. The empty range 200 to 199 does not push it back: it takes records 3 to 5. The ranges
    // behind it move by three, the empty 6 to 5 becoming 9 to 8, and those before it stay as they
    // are.
    std::string newControl;
  } cases[] = {
      {"a pattern that does not move ends behind the last record", all,
       Control(1, 6, 1000) + Control(3, 5, 4000),
       "control record 1 of \"%c\" names element records 1 to 6, but \"%e\" holds 5", "", ""},
      {"a pattern that does not move begins at record 0", all,
       Control(0, 2, 1000) + Control(3, 5, 4000),
       "control record 1 of \"%c\" names element records 0 to 2, but \"%e\" begins with record "
       "1",
       "", ""},
      {"the first bad record is named, before the bad one that moves", all,
       Control(1, 2, 900) + Control(4, 6, 1000) + Control(0, 9, 4000),
       "control record 2 of \"%c\" names element records 4 to 6, but \"%e\" holds 5", "", ""},
      {"a pattern file cut short", all.substr(0, 25),
       Control(1, 2, 1000) + Control(3, 4, 1001) + Control(5, 5, 1002),
       "control record 2 of \"%c\" names element records 3 to 4, but \"%e\" holds 2", "", ""},
      {"an empty pattern file", "", Control(1, 0, 900) + Control(1, 2, 1000),
       "control record 2 of \"%c\" names element records 1 to 2, but \"%e\" is empty or absent", "",
       ""},
      {"no pattern file", std::nullopt, Control(1, 0, 900) + Control(1, 2, 1000),
       "control record 2 of \"%c\" names element records 1 to 2, but \"%e\" is empty or absent", "",
       ""},
      {"empty ranges anywhere", all,
       Control(1, 0, 900) + Control(0, -1, 950) + Control(1, 2, 1000) + Control(3, 2, 1010) +
           Control(200, 199, 1020) + Control(3, 4, 4000) + Control(5, 5, 4100) +
           Control(6, 5, 4200),
       "", elements_[0] + elements_[1] + composed + elements_[2] + elements_[3] + elements_[4],
       Control(1, 0, 900) + Control(0, -1, 950) + Control(1, 2, 1000) + Control(3, 2, 1010) +
           Control(200, 199, 1020) + Control(3, 5, 1021) + Control(6, 7, 4000) +
           Control(8, 8, 4100) + Control(9, 8, 4200)},
      {"only empty patterns and an empty pattern file", "", empty_patterns, "", composed,
       empty_patterns + Control(1, 3, 1002)},
      {"only empty patterns and no pattern file", std::nullopt, empty_patterns, "", composed,
       empty_patterns + Control(1, 3, 1002)},
  };
  // Both placeholders have to be in the text, or replace throws. It is called for the failing
  // cases alone, whose messages name both files.
  const auto replace = [&](std::string text) {
    text.replace(text.find("%c"), 2, dir_ + "KSPCNTL.DAT");
    text.replace(text.find("%e"), 2, dir_ + "KSPAT.DAT");
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first, so that a case without elements does not find the file of the case before.
    std::remove((dir_ + "KSPAT.DAT").c_str());
    if (c.elements) test::WriteBytes(dir_ + "KSPAT.DAT", *c.elements);
    test::WriteBytes(dir_ + "KSPCNTL.DAT", c.control);
    std::remove((dir_ + "KISHITU.TXT").c_str());
    std::remove((dir_ + "XKISHITU.TXT").c_str());
    fixture_.state.patterns.shared.reset();
    // The table still describes the previous case's control file, so it is emptied along with the
    // shared files.
    fixture_.state.ksTable = {};
    if (*c.message == '\0') {
      ConvertLayerPattern(fixture_.state, u"砂", 0, Patterns(10, 0, 0));
      EXPECT_EQ(test::ReadBytes(dir_ + "KSPAT.DAT"), c.newElements);
      EXPECT_EQ(test::ReadBytes(dir_ + "KSPCNTL.DAT"), c.newControl);
      continue;
    }
    try {
      ConvertLayerPattern(fixture_.state, u"砂", 0, Patterns(10, 0, 0));
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
      EXPECT_EQ(error.what(), replace(c.message));
    }
    // The name is not registered and no shared file is written.
    EXPECT_FALSE(test::Exists(dir_ + "KISHITU.TXT"));
    EXPECT_FALSE(test::Exists(dir_ + "XKISHITU.TXT"));
    EXPECT_EQ(test::ReadBytes(dir_ + "KSPCNTL.DAT"), c.control);
    // A refused insertion must not create the element file either.
    EXPECT_EQ(test::Exists(dir_ + "KSPAT.DAT"), c.elements.has_value());
    if (c.elements) {
      EXPECT_EQ(test::ReadBytes(dir_ + "KSPAT.DAT"), *c.elements);
    }
  }
}

// The state lives on from one data set to the next, so ranges that were right when written can be
// wrong later. The check has to go by the file as it is now, not by what the first insertion knew.
TEST_F(InsertionTest, APatternFileCutShortBetweenDataSetsIsFoundByTheNextNewName) {
  // The insertion leaves patterns 1000 (records 1 and 2), 1001 (3 to 5), 4000 (6 and 7) and
  // 4100 (8). Someone cuts "KSPAT.DAT" to four records before the next data set: pattern 1001,
  // which does not move for 1002, lacks its last record.
  ConvertLayerPattern(fixture_.state, u"砂", 0, Patterns(10, 0, 0));
  const std::string control = test::ReadBytes(dir_ + "KSPCNTL.DAT");
  // Four whole records of 10 bytes. Patterns 4000 and 4100 now lie behind the end as well, but
  // 1001 comes first in the control file and is the one named.
  const std::string cut = test::ReadBytes(dir_ + "KSPAT.DAT").substr(0, 4 * 10);
  test::WriteBytes(dir_ + "KSPAT.DAT", cut);
  CheckSharedCopies(fixture_.state);
  try {
    // A name not registered yet, so a new pattern has to be inserted and the ranges are checked
    // again.
    ConvertLayerPattern(fixture_.state, u"粘土", 0, Patterns(10, 0, 0));
    ADD_FAILURE() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(std::string(error.what()), "control record 2 of \"" + dir_ +
                                             "KSPCNTL.DAT\" names element records 3 to 5, but \"" +
                                             dir_ + "KSPAT.DAT\" holds 4");
  }
  // The one line is that of the first soil; the refused name was not added.
  EXPECT_EQ(test::ReadLines(dir_ + "KISHITU.TXT").size(), 1u);
  EXPECT_EQ(test::ReadBytes(dir_ + "KSPCNTL.DAT"), control);
  EXPECT_EQ(test::ReadBytes(dir_ + "KSPAT.DAT"), cut);
}

}  // namespace
}  // namespace v4
