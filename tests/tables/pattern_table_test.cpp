/*
 * Checks how a pattern table is loaded from a control file and an element file, and how single
 * records turn into bytes and back. The loading tests write both files into a fresh fixture
 * directory, call LoadPatternTable on it and compare the entries. Entries come from the control
 * records, but only when the element file has content. The round-trip test needs no files and uses
 * the encoders and decoders alone.
 */
#include <gtest/gtest.h>

#include "support/pattern_records.hpp"
#include "support/test_files.hpp"
#include "tables/load_tables.hpp"

namespace v4 {
namespace {

using test::Control;
using test::TempDir;

TEST(PatternTables, LoadTheControlRecordsOfTheKsSet) {
  struct Case {
    const char* name;
    std::string elements;  // "-": absent
    std::string control;
    std::vector<std::int16_t> numbers;
  } cases[] = {
      {"both absent", "-", "-", {}},
      {"no elements", "", Control(1, 1, 1000), {}},
      {"elements absent", "-", Control(1, 1, 1000), {}},
      {"two records",
       std::string(90, '\0'),
       Control(1, 4, 1000) + Control(5, 9, 4000),
       {1000, 4000}},
      {"one record and a stray part",
       std::string(90, '\0'),
       Control(5, 9, 1200) + std::string(16, 'x'),
       {1200}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::StateFixture fixture(dir);
    if (c.elements != "-") test::WriteBytes(fixture.newPatternDir + "KSPAT.DAT", c.elements);
    // The name is in lower case here and in capitals in the next test; the loader has to find
    // both.
    if (c.control != "-") test::WriteBytes(fixture.newPatternDir + "kspcntl.dat", c.control);
    fixture.state.ksTable = LoadPatternTable(fixture.state.fs, fixture.state.newPatternDir);
    const auto& entries = fixture.state.ksTable.entries;
    // A wrong count ends the test here, so the loop below cannot index past either list.
    ASSERT_EQ(entries.size(), c.numbers.size()) << c.name;
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].number, c.numbers[i]);
    // Loading never creates a file.
    EXPECT_EQ(test::Exists(fixture.newPatternDir + "KSPAT.DAT"), c.elements != "-") << c.name;
    EXPECT_FALSE(test::Exists(fixture.newPatternDir + "KOPAT.DAT"));
  }
}

TEST(PatternTables, AnEntryHoldsItsElementRange) {
  TempDir dir;
  test::StateFixture fixture(dir);
  test::WriteBytes(fixture.newPatternDir + "KSPAT.DAT", std::string(90, '\0'));
  test::WriteBytes(fixture.newPatternDir + "KSPCNTL.DAT", Control(5, 9, 1000));
  fixture.state.ksTable = LoadPatternTable(fixture.state.fs, fixture.state.newPatternDir);
  ASSERT_EQ(fixture.state.ksTable.entries.size(), 1u);
  EXPECT_EQ(fixture.state.ksTable.entries[0].firstRecord, 5.0f);
  EXPECT_EQ(fixture.state.ksTable.entries[0].lastRecord, 9.0f);
}

TEST(PatternTables, RecordsRoundTrip) {
  // 70000 does not fit 16 bits, so it shows that the record numbers take four bytes. Comparing
  // text4 further down also checks the width of the 20-byte text in front of it.
  PatternControlRecord control{-2, 70000, -5, std::string(20, 'a'), "abcd"};
  std::string bytes = EncodeControlRecord(control);
  ASSERT_EQ(bytes.size(), kPatternControlSize);
  EXPECT_EQ(bytes.substr(0, 10),
            test::Int32Bytes(-2) + test::Int32Bytes(70000) + test::Int16Bytes(-5));
  PatternControlRecord back = DecodeControlRecord(bytes);
  EXPECT_EQ(back.firstRecord, -2);
  EXPECT_EQ(back.lastRecord, 70000);
  EXPECT_EQ(back.number, -5);
  EXPECT_EQ(back.text4, "abcd");
  // 300 and -300 need both bytes of a 16-bit number, and 32767 is its largest value.
  PatternElementRecord element{{1, -1, 300, -300, 32767}};
  EXPECT_EQ(DecodeElementRecord(EncodeElementRecord(element)), element);
  EXPECT_EQ(EncodeElementRecord(element).substr(0, 4), test::Int16Bytes(1) + test::Int16Bytes(-1));
}

}  // namespace
}  // namespace v4
