#include <gtest/gtest.h>

#include "io/encoding.hpp"
#include "support/test_files.hpp"
#include "tables/load_tables.hpp"

namespace v4 {
namespace {

using test::TempDir;

using test::Utf8;

TEST(SoilDictionaries, LoadEveryRecordInFileOrder) {
  TempDir dir;
  test::StateFixture fixture(dir);
  // Codes and pattern numbers are numbers rounded half to even; what is not a number is 0;
  // empty lines and an end-of-file byte behind the last record are no record.
  test::WriteCp932(fixture.oldPatternDir + "KISHITU.TXT",
                   "1,砂,,,,12.5\n"
                   "2,粘土,,,,abc\n"
                   "x,礫,,,,13.5\n"
                   "2,シルト,,,,7\n"
                   "\n\n");
  test::WriteBytes(fixture.oldPatternDir + "MAJIRI.TXT",
                   test::ReadBytes(fixture.oldPatternDir + "KISHITU.TXT") + "\x1A");
  // A last record cut short takes empty fields.
  test::WriteBytes(fixture.oldPatternDir + "konnyu.txt", EncodeCp932(u"5,有機物"));
  std::string many;
  for (int i = 1; i <= 250; ++i) many += std::to_string(i) + ",n" + std::to_string(i) + ",,,,1\n";
  test::WriteCp932(fixture.oldPatternDir + "SHITU.TXT", many);
  const SoilDictionaries d =
      LoadDictionaries(fixture.state.fs, fixture.state.newPatternDir, fixture.state.oldPatternDir);

  ASSERT_EQ(d.oldKishituTable.size(), 4u);
  const auto& e = d.oldKishituTable.entries();
  EXPECT_EQ(e[0].code, 1);
  EXPECT_EQ(e[0].pattern, 12);
  EXPECT_EQ(e[1].pattern, 0);
  EXPECT_EQ(e[2].code, 0);
  EXPECT_EQ(e[2].pattern, 14);
  EXPECT_EQ(Utf8(e[3].name), "シルト");
  EXPECT_EQ(d.oldMajiriTable.size(), 4u);
  EXPECT_EQ(d.oldShituTable.size(), 250u);
  ASSERT_EQ(d.oldKonnyuTable.size(), 1u);
  EXPECT_EQ(Utf8(d.oldKonnyuTable.entries()[0].name), "有機物");
  EXPECT_EQ(d.oldKonnyuTable.entries()[0].pattern, 0);

  // The first entry with a code wins; 0 and a code with a fraction find nothing.
  EXPECT_EQ(Utf8(d.oldKishituTable.NameFor(2)), "粘土");
  EXPECT_EQ(d.oldKishituTable.PatternFor(1), 12);
  EXPECT_EQ(Utf8(d.oldKishituTable.NameFor(0)), "");
  EXPECT_EQ(Utf8(d.oldKishituTable.NameFor(1.5)), "");
  EXPECT_EQ(d.oldKishituTable.PatternFor(99), 0);
  EXPECT_EQ(Utf8(d.oldShituTable.NameFor(201)), "n201");
}

TEST(SoilDictionaries, AMissingOrBrokenFileLeavesOnlyItsOwnTableEmpty) {
  TempDir dir;
  test::StateFixture fixture(dir);
  test::WriteCp932(fixture.oldPatternDir + "KISHITU.TXT", "1,砂,,,,1\n");
  test::WriteCp932(fixture.oldPatternDir + "MAJIRI.TXT", "1,混じり,,,,99999\n");  // too large
  test::WriteCp932(fixture.oldPatternDir + "KONNYU.TXT", "1,貝殻,,,,\n");
  std::vector<std::string> warnings;
  const SoilDictionaries d = LoadDictionaries(fixture.state.fs, fixture.state.newPatternDir,
                                              fixture.state.oldPatternDir, &warnings);
  EXPECT_EQ(d.oldKishituTable.size(), 1u);
  EXPECT_EQ(d.oldShituTable.size(), 0u);
  EXPECT_EQ(d.oldMajiriTable.size(), 0u);
  EXPECT_EQ(d.oldKonnyuTable.size(), 1u);
  EXPECT_FALSE(test::Exists(fixture.oldPatternDir + "SHITU.TXT"));
  // The broken file is told, with its full path and why; the absent ones are no failure.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("a dictionary was left empty: ", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[0].find("record 1 of \"" + fixture.oldPatternDir + "MAJIRI.TXT\""),
            std::string::npos)
      << warnings[0];
}

TEST(SoilDictionaries, TheNewKonnyuDictionaryDoesNotNeedTheSoilNameDictionary) {
  TempDir dir;
  test::StateFixture fixture(dir);
  test::WriteCp932(fixture.newPatternDir + "KONNYU.TXT", "7,貝殻,,,12,3\n8,,,,,\n");
  const SoilDictionaries d =
      LoadDictionaries(fixture.state.fs, fixture.state.newPatternDir, fixture.state.oldPatternDir);
  const SoilDictionary& konnyu = d.newKonnyuTable;
  ASSERT_EQ(konnyu.size(), 2u);
  EXPECT_EQ(konnyu.FindName(u"貝殻")->code, 7);
  EXPECT_EQ(konnyu.FindName(u"貝"), nullptr);  // names match whole, not in part
  EXPECT_EQ(konnyu.FindName(u"")->code, 8);
  EXPECT_FALSE(test::Exists(fixture.newPatternDir + "KISHITU.TXT"));
}

}  // namespace
}  // namespace v4
