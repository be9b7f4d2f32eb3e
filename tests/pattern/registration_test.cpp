/*
 * Checks how soil names get their codes and pattern numbers, and how the files holding them are
 * kept in step. A case writes the dictionary and pattern files into a temporary folder, calls
 * ConvertLayerPattern, and compares the returned code and the files byte for byte. A lookup tries
 * "KISHITU.TXT", then the extension dictionary "XKISHITU.TXT", and registers the name when neither
 * has it. The first lookup that needs the files fills copies in the state, which later lookups
 * share. Where a test needs the pattern table it must load it into the state itself, as the
 * fixture runs no start-up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "pattern/layer_pattern.hpp"
#include "pattern/recovery.hpp"
#include "pattern/shared_copies.hpp"
#include "support/pattern_records.hpp"
#include "tables/load_tables.hpp"
#include "tables/soil_name_dictionary.hpp"

namespace v4 {
namespace {

using test::TempDir;

using test::Cp;
using test::Text;
using test::Utf8;

// With no component patterns the composed pattern is empty. Registering a name then adds a control
// record but no element, which keeps the expected bytes of "KSPAT.DAT" short.
const ComponentPatterns kNoPatterns{};

// The "-" keeps an absent file apart from an empty one, which reads as "". The case tables use the
// same mark, so a file created by mistake shows up as a difference.
std::string ReadOrDash(const std::string& path) {
  return test::Exists(path) ? test::ReadBytes(path) : "-";
}

// Names of every file in a folder.
std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives entries in no fixed order, so the names are sorted. Lists compared
  // with the result must be written in sorted order too.
  std::sort(names.begin(), names.end());
  return names;
}

// The rows cover the three ways a name gets its code. The new code is one more than that of the
// last line before the first line from 4000 up, and at least 1000. Behind 1000 and 1234 it is
// 1235. With 0500, 0999, 4001, 1500 it is 1000, put in before 4001, and the 1500 behind that line
// does not count.
TEST(RegisterSoilName, FindsTakesOverOrRegistersTheName) {
  // The line of a newly registered name has three fields of four blanks. A name taken over from
  // the extension dictionary reaches "KISHITU.TXT" with these fields empty instead, so the two
  // kinds of expected line differ. The first 1000 is the code, the last the pattern number.
  const std::string new_line = "1000,シルト混じり砂,    ,    ,    ,1000\r\n";
  struct Case {
    const char* what;
    std::string kishitu;   // bytes, "-" for an absent file
    std::string xkishitu;  // bytes, "-" for an absent file
    std::string layer;
    std::string code;
    std::string kishitu_after;
    std::string xkishitu_after;
    // True just where the name is registered anew. A name that is known or taken over keeps the
    // pattern number it has, so no pattern file may appear.
    bool new_pattern;
  } cases[] = {
      {"known", Cp("0123,シルト混じり砂,,,,1000\r\n"), "-", "  シルト混じり砂 ", "0123",
       Cp("0123,シルト混じり砂,,,,1000\r\n"), "-", false},
      {"known twice: the first wins",
       Cp("0007,砂,,,,1\r\n0123,シルト混じり砂,,,,1\r\n0124,シルト混じり砂,,,,1\r\n"), "-",
       "シルト混じり砂", "0123",
       Cp("0007,砂,,,,1\r\n0123,シルト混じり砂,,,,1\r\n0124,シルト混じり砂,,,,1\r\n"), "-", false},
      {"a part of the name is no match", Cp("0007,砂,,,,1\r\n0008,シルト混じり砂礫,,,,1\r\n"), "-",
       "シルト混じり砂", "1000", Cp("0007,砂,,,,1\r\n0008,シルト混じり砂礫,,,,1\r\n" + new_line),
       Cp(new_line), true},
      {"taken over from the extension dictionary", Cp("0007,砂,,,,1\r\n"),
       Cp("1001,シルト混じり砂,    ,    ,    ,1003\r\n"), "シルト混じり砂", "1001",
       Cp("0007,砂,,,,1\r\n1001,シルト混じり砂,,,,1003\r\n"),
       Cp("1001,シルト混じり砂,    ,    ,    ,1003\r\n"), false},
      {"codes below 4000: after the last", "-",
       Cp("1000,礫,    ,    ,    ,1000\r\n1234,粘土,    ,    ,    ,1001\r\n"), "シルト混じり砂",
       "1235", Cp("1235,シルト混じり砂,    ,    ,    ,1000\r\n"),
       Cp("1000,礫,    ,    ,    ,1000\r\n1234,粘土,    ,    ,    ,1001\r\n"
          "1235,シルト混じり砂,    ,    ,    ,1000\r\n"),
       true},
      {"first line from 4000 up: 1000 before it", "", Cp("4000,礫,,,,4000\r\n"), "シルト混じり砂",
       "1000", Cp(new_line), Cp(new_line + "4000,礫,,,,4000\r\n"), true},
      {"codes below 1000 count as 999", "",
       Cp("0500,礫,,,,1\r\n0999,粘土,,,,1\r\n4001,砂,,,,1\r\n1500,泥,,,,1\r\n"), "シルト混じり砂",
       "1000", Cp(new_line),
       Cp("0500,礫,,,,1\r\n0999,粘土,,,,1\r\n" + new_line + "4001,砂,,,,1\r\n1500,泥,,,,1\r\n"),
       true},
      {"empty extension dictionary", "", "", "シルト混じり砂", "1000", Cp(new_line), Cp(new_line),
       true},
      {"lines end as CR LF, nothing behind the last", "",
       Cp("1200,礫,,,,1\n1300,粘土,,,,1\r\n\r\n\x1A"), "シルト混じり砂", "1301",
       Cp("1301,シルト混じり砂,    ,    ,    ,1000\r\n"),
       Cp("1200,礫,,,,1\r\n1300,粘土,,,,1\r\n1301,シルト混じり砂,    ,    ,    ,1000\r\n"), true},
      {"last line of the dictionary without its line end", Cp("0007,砂,,,,1"), "-",
       "シルト混じり砂", "1000", Cp("0007,砂,,,,1\r\n" + new_line), Cp(new_line), true},
      {"an empty line behind the dictionary", Cp("0007,砂,,,,1\r\n\r\n"), "-", "シルト混じり砂",
       "1000", Cp("0007,砂,,,,1\r\n" + new_line), Cp(new_line), true},
      {"end-of-file byte behind the dictionary", Cp("0007,砂,,,,1\r\n\x1A"), "-", "シルト混じり砂",
       "1000", Cp("0007,砂,,,,1\r\n" + new_line), Cp(new_line), true},
      {"a name with a comma is quoted", "-", "-", "砂,礫", "1000",
       Cp("1000,\"砂,礫\",    ,    ,    ,1000\r\n"), Cp("1000,\"砂,礫\",    ,    ,    ,1000\r\n"),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::StateFixture fixture(dir);
    const std::string k = fixture.newPatternDir + "KISHITU.TXT";
    const std::string x = fixture.newPatternDir + "XKISHITU.TXT";
    // A "-" leaves the file out, while "" creates it empty. Both starting points must work, and
    // both occur in the rows.
    if (c.kishitu != "-") test::WriteBytes(k, c.kishitu);
    if (c.xkishitu != "-") test::WriteBytes(x, c.xkishitu);
    EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, Text(c.layer), 0, kNoPatterns)), c.code);
    EXPECT_EQ(ReadOrDash(k), c.kishitu_after);
    EXPECT_EQ(ReadOrDash(x), c.xkishitu_after);
    // An empty composed pattern still gets its control record, right after the last one.
    EXPECT_EQ(ReadOrDash(fixture.newPatternDir + "KSPCNTL.DAT"),
              c.new_pattern ? test::Control(1, 0, 1000) : "-");
    // The empty pattern adds no element, yet "KSPAT.DAT" is created, so that it stands beside its
    // control file.
    EXPECT_EQ(ReadOrDash(fixture.newPatternDir + "KSPAT.DAT"), c.new_pattern ? "" : "-");
    std::vector<std::string> expected_files;
    if (c.new_pattern) expected_files = {"KISHITU.TXT", "KSPAT.DAT", "KSPCNTL.DAT", "XKISHITU.TXT"};
    if (!c.new_pattern) {
      if (c.kishitu != "-") expected_files.push_back("KISHITU.TXT");
      if (c.xkishitu != "-") expected_files.push_back("XKISHITU.TXT");
    }
    // The whole listing is compared, so a temporary or journal left behind by the change would
    // fail the case as well.
    EXPECT_EQ(FileNames(fixture.newPatternDir), expected_files);
    // Whatever was written is what a lookup now finds, without reading the files again.
    EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, Text(c.layer), 0, kNoPatterns)), c.code);
    // The second lookup must not append the name again.
    EXPECT_EQ(ReadOrDash(k), c.kishitu_after);
  }
}

// The name holds both a comma, which makes quoting necessary, and a quote of its own. The failure
// names "XKISHITU.TXT", although "KISHITU.TXT" would change as well, and neither file may be
// touched.
TEST(RegisterSoilName, ANameThatWouldNotReadBackIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  test::StateFixture fixture(dir);
  test::WriteBytes(fixture.newPatternDir + "KISHITU.TXT", Cp("0007,砂,,,,1\r\n"));
  EXPECT_TRUE(
      test::FailsNaming([&] { ConvertLayerPattern(fixture.state, u"砂,\"礫", 0, kNoPatterns); },
                        fixture.newPatternDir + "XKISHITU.TXT"));
  EXPECT_EQ(FileNames(fixture.newPatternDir), (std::vector<std::string>{"KISHITU.TXT"}));
  EXPECT_EQ(test::ReadBytes(fixture.newPatternDir + "KISHITU.TXT"), Cp("0007,砂,,,,1\r\n"));
}

TEST(RegisterSoilName, ABlankNameIsCodeZeroAndTouchesNothing) {
  TempDir dir;
  test::StateFixture fixture(dir);
  EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, u" \t ", 0, kNoPatterns)), "0000");
  EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, u"", 1, kNoPatterns)), "0000");
  EXPECT_TRUE(FileNames(fixture.newPatternDir).empty());
  // An unset value shows that the blank name was answered before the shared files were loaded at
  // all.
  EXPECT_FALSE(fixture.state.patterns.shared.has_value());
}

TEST(RegisterSoilName, EachNewNameGetsTheNextCodeAndPatternNumber) {
  TempDir dir;
  test::StateFixture fixture(dir);
  ConversionState& state = fixture.state;
  EXPECT_EQ(Utf8(ConvertLayerPattern(state, u"砂礫", 0, kNoPatterns)), "1000");
  EXPECT_EQ(Utf8(ConvertLayerPattern(state, u"粘土質砂", 0, kNoPatterns)), "1001");
  // Asking for the first name again, after another was registered, must neither use up a number
  // nor add a line. The files below therefore hold two entries, not three.
  EXPECT_EQ(Utf8(ConvertLayerPattern(state, u"砂礫", 0, kNoPatterns)), "1000");
  EXPECT_EQ(test::ReadCp932(fixture.newPatternDir + "XKISHITU.TXT"),
            "1000,砂礫,    ,    ,    ,1000\n1001,粘土質砂,    ,    ,    ,1001\n");
  // A control record gives the first element, the last element and the pattern number. For an
  // empty pattern the last is one less than the first, here 1 and 0. As no element is ever added,
  // both records have the same pair.
  EXPECT_EQ(test::ReadBytes(fixture.newPatternDir + "KSPCNTL.DAT"),
            test::Control(1, 0, 1000) + test::Control(1, 0, 1001));
  // The table in memory grows along with the file. Otherwise a later layer could not find the
  // pattern just registered by its number.
  ASSERT_EQ(state.ksTable.entries.size(), 2u);
  EXPECT_EQ(state.ksTable.entries[1].number, 1001);
}

TEST(RegisterSoilName, ANameWhoseBytesReadBackOtherwiseIsFoundAgain) {
  // A soil name ending in a lead byte of its own (F3), put in front of "の" (82 CC): written,
  // F3 82 is read back as one character, so the name is registered as it reads back.
  TempDir dir;
  test::StateFixture fixture(dir);
  const std::u16string name = DecodeCp932("\xF3") + u"の互層";
  EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, name, 0, kNoPatterns)), "1000");
  // Dropping the copies makes the next lookup read the files again. The name must then match what
  // its bytes decode to, not the text that was passed in.
  fixture.state.patterns.shared.reset();
  EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, name, 0, kNoPatterns)), "1000");
  // One line in each dictionary shows that the second call found the name and did not register it
  // under another code.
  EXPECT_EQ(test::ReadLines(fixture.newPatternDir + "XKISHITU.TXT").size(), 1u);
  EXPECT_EQ(test::ReadLines(fixture.newPatternDir + "KISHITU.TXT").size(), 1u);
}

TEST(RegisterSoilName, ControlRecordsCountForTheNumberWhileThePatternFileIsEmpty) {
  // An earlier run gave pattern 1000 to a name whose pattern was empty: "KSPCNTL.DAT" holds
  // its record, "KSPAT.DAT" nothing, so start-up loads no table. The next name gets 1001.
  TempDir dir;
  test::StateFixture fixture(dir);
  test::WriteBytes(fixture.newPatternDir + "KSPAT.DAT", "");
  test::WriteBytes(fixture.newPatternDir + "KSPCNTL.DAT", test::Control(1, 0, 1000));
  test::WriteCp932(fixture.newPatternDir + "XKISHITU.TXT", "1000,粘土,    ,    ,    ,1000\n");
  test::WriteCp932(fixture.newPatternDir + "KISHITU.TXT", "1000,粘土,    ,    ,    ,1000\n");
  // This load stands in for start-up. It gives an empty table, so the number 1001 expected below
  // can come only from the control file.
  fixture.state.ksTable = LoadPatternTable(fixture.state.fs, fixture.state.newPatternDir);
  ASSERT_TRUE(fixture.state.ksTable.entries.empty());
  EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, u"砂礫", 0, kNoPatterns)), "1001");
  EXPECT_EQ(test::ReadLines(fixture.newPatternDir + "XKISHITU.TXT").back(),
            "1001,砂礫,    ,    ,    ,1001");
  EXPECT_EQ(test::ReadBytes(fixture.newPatternDir + "KSPCNTL.DAT"),
            test::Control(1, 0, 1000) + test::Control(1, 0, 1001));
}

// The order of the entries does not matter here: 1200, 1500, 4001, 1100 gives 1501, though 1100
// comes last. Codes differ, as they follow the last line before 4000. The result 4000, from 3999,
// is no usable number but the sign that the range is full, and the registration has to refuse it.
TEST(NewPatternNumber, IsOneMoreThanTheLargestBelow4000AndAtLeast1000) {
  struct Case {
    std::vector<std::int16_t> numbers;
    std::int16_t expected;
  } cases[] = {
      {{}, 1000},           {{1, 500, 999, 4000, 4500}, 1000},
      {{1000}, 1001},       {{1200, 1500, 4001, 1100}, 1501},
      {{3999, 4000}, 4000},
  };
  for (const Case& c : cases) {
    PatternTable table;
    for (std::int16_t n : c.numbers) table.entries.push_back({n, 1, 1});
    EXPECT_EQ(NewPatternNumber(table), c.expected);
  }
}

// Codes and pattern numbers run out independently. In the first row 3999 is the last pattern
// number while codes are free. In the second the last code below 4000 is 3999 while pattern number
// 1001 is free. The failure names the file whose range is full.
TEST(RegisterSoilName, AFullNumberRangeFailsBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::string xkishitu;
    std::string control;
    const char* named;  // the file the failure names
  } cases[] = {
      {"no pattern number free", "", test::Control(1, 1, 3999), "KSPCNTL.DAT"},
      {"no code free", Cp("3999,礫,,,,1000\r\n4500,砂,,,,1\r\n"), test::Control(1, 1, 1000),
       "XKISHITU.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::StateFixture fixture(dir);
    const std::string p = fixture.newPatternDir;
    test::WriteBytes(p + "KISHITU.TXT", Cp("0007,砂礫,,,,1\r\n"));
    test::WriteBytes(p + "XKISHITU.TXT", c.xkishitu);
    // The one element is what the control record's first and last, 1 and 1, point to, so that the
    // table loads.
    test::WriteBytes(p + "KSPAT.DAT", test::Element({1, 1, 1, 1, 1}));
    test::WriteBytes(p + "KSPCNTL.DAT", c.control);
    fixture.state.ksTable = LoadPatternTable(fixture.state.fs, fixture.state.newPatternDir);
    // A known name needs no number.
    EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, u"砂礫", 0, kNoPatterns)), "0007");
    EXPECT_TRUE(test::FailsNaming(
        [&] { ConvertLayerPattern(fixture.state, u"粘土", 0, kNoPatterns); }, p + c.named, "4000"));
    // In the second row the pattern number could still be given, so an unchanged control file
    // shows that both numbers are checked before the first write.
    EXPECT_EQ(test::ReadBytes(p + "KISHITU.TXT"), Cp("0007,砂礫,,,,1\r\n"));
    EXPECT_EQ(test::ReadBytes(p + "XKISHITU.TXT"), c.xkishitu);
    EXPECT_EQ(test::ReadBytes(p + "KSPCNTL.DAT"), c.control);
    EXPECT_EQ(FileNames(p), (std::vector<std::string>{"KISHITU.TXT", "KSPAT.DAT", "KSPCNTL.DAT",
                                                      "XKISHITU.TXT"}));
  }
}

// The in-memory lookup gives what the search of the whole file gives: the longest name that
// occurs in the layer name, the first of equal length; a match when it equals the name.
TEST(SoilNameDictionary, LookupAgreesWithTheSearchOfTheFile) {
  // Four letters and at most four per word make equal names, and names within names, frequent.
  // Those are the cases where the two searches could disagree. The fixed seed repeats the same
  // words in each run.
  const std::u16string alphabet = u"砂礫粘土";
  std::mt19937 random(4);
  auto word = [&](std::size_t max_length) {
    std::u16string w;
    std::size_t length = random() % (max_length + 1);
    for (std::size_t i = 0; i < length; ++i) w += alphabet[random() % alphabet.size()];
    return w;
  };
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    std::u16string name = word(4);
    // Now and then a line of seven fields, which shifts every later record.
    std::u16string extra = i % 97 == 5 ? u",x" : u"";
    bytes += EncodeCp932(Utf8ToText(std::to_string(i)) + u"," + name + extra + u",,,,1\r\n");
  }
  SoilNameDictionary dictionary;
  dictionary.Adopt("", bytes);
  const std::vector<SoilNameRecord> records = ReadSixFieldRecords(bytes);
  for (int i = 0; i < 2000; ++i) {
    std::u16string name = word(4);
    if (name.empty()) continue;
    const SoilNameRecord* best = nullptr;
    for (const SoilNameRecord& record : records) {
      // Fields are counted from 1: the code is field 1, the name field 2. In a shifted record
      // field 2 may hold something else, and the dictionary must treat it alike.
      const std::u16string& candidate = record.fields[2];
      // An empty candidate would be found in every name, so it is left out. The strict comparison
      // of lengths keeps the first of several equally long names.
      if (!candidate.empty() && name.find(candidate) != std::u16string::npos &&
          (!best || candidate.size() > best->fields[2].size())) {
        best = &record;
      }
    }
    // A candidate that occurs in the name and is as long as the name equals it. For 砂礫 with 砂 as
    // the longest hit, the lengths are 1 and 2, so no match is expected.
    const SoilNameRecord* expected = best && best->fields[2].size() == name.size() ? best : nullptr;
    const std::optional<SoilNameRecord> found = dictionary.FindExact(name);
    ASSERT_EQ(found.has_value(), expected != nullptr) << Utf8(name);
    if (found) {
      EXPECT_EQ(found->fields[1], expected->fields[1]) << Utf8(name);
    }
  }
}

}  // namespace
}  // namespace v4

namespace v4 {
namespace {

// The first lookup fills the copies, and the file is then rewritten behind them. CheckSharedCopies
// has to run between the data sets for the new line to count. If the old copy were still in use, 礫
// would be registered as new and "XKISHITU.TXT" would exist.
TEST(SharedCopies, AChangeByAnotherProgramIsReadBeforeTheNextDataSet) {
  TempDir dir;
  test::StateFixture fixture(dir);
  const std::string k = fixture.newPatternDir + "KISHITU.TXT";
  test::WriteBytes(k, Cp("0001,砂,,,,1\r\n"));
  EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, u"砂", 0, kNoPatterns)), "0001");
  test::WriteBytes(k, Cp("0001,砂,,,,1\r\n0002,礫,,,,2\r\n"));
  CheckSharedCopies(fixture.state);
  EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, u"礫", 0, kNoPatterns)), "0002");
  EXPECT_FALSE(test::Exists(fixture.newPatternDir + "XKISHITU.TXT"));
}

// Patterns another program adds after start-up, or between two data sets, count for the
// number of the next new pattern: it never takes a number the pattern set already has.
TEST(SharedCopies, PatternsAddedByAnotherProgramCountForTheNewNumber) {
  TempDir dir;
  test::StateFixture fixture(dir);
  const std::string p = fixture.newPatternDir;
  test::WriteBytes(p + "KISHITU.TXT", Cp("0001,砂,,,,1000\r\n"));
  test::WriteBytes(p + "KSPAT.DAT", test::Element({1, 1, 1, 1, 1}));
  test::WriteBytes(p + "KSPCNTL.DAT", test::Control(1, 1, 1000));
  fixture.state.ksTable = LoadPatternTable(fixture.state.fs, fixture.state.newPatternDir);
  auto other_program_adds = [&](std::int16_t number) {
    // Element records count from 1, so the new one is the present count plus one. This must be
    // worked out before "KSPAT.DAT" grows below.
    const std::int32_t record =
        static_cast<std::int32_t>(test::ReadBytes(p + "KSPAT.DAT").size() / kPatternElementSize) +
        1;
    test::WriteBytes(p + "KSPAT.DAT",
                     test::ReadBytes(p + "KSPAT.DAT") + test::Element({2, 2, 2, 2, 2}));
    test::WriteBytes(p + "KSPCNTL.DAT",
                     test::ReadBytes(p + "KSPCNTL.DAT") + test::Control(record, record, number));
  };
  // After start-up, before the first name is looked up.
  other_program_adds(1001);
  // The returned code is 1000, but the pattern number is 1002, as 1001 was added after the table
  // was loaded. Going by the loaded table alone would have given 1001 a second time.
  EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, u"礫", 0, kNoPatterns)), "1000");
  // Between two data sets.
  other_program_adds(1003);
  CheckSharedCopies(fixture.state);
  EXPECT_EQ(Utf8(ConvertLayerPattern(fixture.state, u"粘土", 0, kNoPatterns)), "1001");
  EXPECT_EQ(test::ReadCp932(p + "XKISHITU.TXT"),
            "1000,礫,    ,    ,    ,1002\n1001,粘土,    ,    ,    ,1004\n");
  // The empty patterns 1002 and 1004 start behind the last element and end before their start: 3
  // and 2, then 4 and 3. They take no element, so the other program's 1003 still gets element 3.
  EXPECT_EQ(test::ReadBytes(p + "KSPCNTL.DAT"),
            test::Control(1, 1, 1000) + test::Control(2, 2, 1001) + test::Control(3, 2, 1002) +
                test::Control(3, 3, 1003) + test::Control(4, 3, 1004));
}

TEST(SharedCopies, AnUnreadableRecordOfAnUnfinishedChangeIsAFailure) {
  TempDir dir;
  test::StateFixture fixture(dir);
  test::WriteBytes(fixture.newPatternDir + "V4CONVERT.JNL", "v4convert shared-file change\n");
  test::WriteBytes(fixture.newPatternDir + "KSPAT.DAT.v4new", "x");
  // The journal holds a single line that cannot be followed as a change. Recovery must then stop
  // with a failure naming the journal, rather than go on as if no change were pending.
  EXPECT_TRUE(test::FailsNaming([&] { RecoverSharedFiles(fixture.state); }, "V4CONVERT.JNL"));
  // Nothing is guessed: the files stay for a check by hand.
  EXPECT_TRUE(test::Exists(fixture.newPatternDir + "KSPAT.DAT.v4new"));
  EXPECT_TRUE(test::Exists(fixture.newPatternDir + "V4CONVERT.JNL"));
}

}  // namespace
}  // namespace v4
