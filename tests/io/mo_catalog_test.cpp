// The reader of compiled message catalogs, which the Windows programs look their messages up
// with: catalogs in either byte order, plural rules, damaged catalogs refused whole (so that
// English serves), agreement with gettext on the project's own catalog, and the choice of the
// language.

#include "io/mo_catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/test_files.hpp"

#ifdef _WIN32
#include "io/embedded_catalogs.hpp"
#include "io/path_form.hpp"
#include "support/run_program.hpp"
#else
#include <libintl.h>

#include <clocale>
#endif

namespace v4 {
namespace {

// Either text may hold a \0 in its middle, since a plural entry joins its singular and plural, or
// its forms, that way; a C string would end there.
struct MoEntry {
  std::string original;
  std::string translation;
};

// Overwrites four bytes in place and never grows the string, so the bytes from at to at + 3 must
// exist already. With 28 it stores 1C 00 00 00, or 00 00 00 1C for big_endian.
void PutWord(std::string& bytes, std::size_t at, std::uint32_t value, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_endian ? 24 - 8 * i : 8 * i;
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
  }
}

// A catalog as msgfmt lays it out: the 28-byte header, the table of originals at 28, that of
// the translations after it, no hash table, then the strings, each ended by \0. The entries
// stay in the order given.
std::string WriteMo(const std::vector<MoEntry>& entries, bool big_endian = false) {
  const auto count = static_cast<std::uint32_t>(entries.size());
  const std::uint32_t originals = 28;
  // For five entries the tables lie at 28 and 68, and the first string begins at 108. The header
  // words at 20 and 24 are not written below and stay zero from the filling of the string.
  const std::uint32_t translations = originals + 8 * count;
  std::string bytes(translations + 8 * count, '\0');
  PutWord(bytes, 0, 0x950412de, big_endian);
  PutWord(bytes, 4, 0, big_endian);
  PutWord(bytes, 8, count, big_endian);
  PutWord(bytes, 12, originals, big_endian);
  PutWord(bytes, 16, translations, big_endian);
  // The offset written is the present end of the bytes, so the table entry must be filled before
  // the text is appended. The length leaves out the closing \0 but counts one inside the text.
  const auto put_string = [&](std::size_t table, std::size_t i, const std::string& text) {
    PutWord(bytes, table + 8 * i, static_cast<std::uint32_t>(text.size()), big_endian);
    PutWord(bytes, table + 8 * i + 4, static_cast<std::uint32_t>(bytes.size()), big_endian);
    bytes += text;
    bytes += '\0';
  };
  for (std::size_t i = 0; i < entries.size(); ++i) put_string(originals, i, entries[i].original);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put_string(translations, i, entries[i].translation);
  }
  return bytes;
}

std::string Header(const std::string& plural_forms = "nplurals=1; plural=0;",
                   const std::string& charset = "UTF-8") {
  std::string header =
      "Project-Id-Version: v4convert\nContent-Type: text/plain; charset=" + charset +
      "\nContent-Transfer-Encoding: 8bit\n";
  if (!plural_forms.empty()) header += "Plural-Forms: " + plural_forms + "\n";
  return header;
}

// Built in pieces because a single literal with \0 inside would end there when a std::string is
// made from it.
const std::string kSingular = std::string("{1} file") + '\0' + "{1} files";

// Japanese-like, out of byte order, with a plural entry.
std::vector<MoEntry> SampleEntries() {
  // The positions matter: the damage test alters entry 1, puts bad text into entry 2 and stretches
  // the last, whose translation occurs nowhere else in the file.
  return {{"", Header()},
          {"cannot read \"{1}\": {2}", "\"{1}\" を読めません: {2}"},
          {"Usage", "使い方"},
          {kSingular, "{1} 個のファイル"},
          {"Positionals", "引数"}};
}

TEST(MoCatalog, FindsEveryMessageInEitherByteOrder) {
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    const std::optional<MoCatalog> catalog = MoCatalog::Parse(WriteMo(SampleEntries(), big_endian));
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->Find("Usage"), "使い方");
    EXPECT_EQ(catalog->Find("Positionals"), "引数");
    EXPECT_EQ(catalog->Find("cannot read \"{1}\": {2}"), "\"{1}\" を読めません: {2}");
    // A plural entry is found by its singular alone; Find gives its first form.
    EXPECT_EQ(catalog->Find("{1} file"), "{1} 個のファイル");
    EXPECT_EQ(catalog->Find(kSingular), std::nullopt);
    EXPECT_EQ(catalog->Find("{1} files"), std::nullopt);
    EXPECT_EQ(catalog->Find("Usag"), std::nullopt);
    EXPECT_EQ(catalog->Find("Usage "), std::nullopt);
    // The header is no message.
    EXPECT_EQ(catalog->Find(""), std::nullopt);
    // The ids come sorted by their bytes, not in the order of the file: capitals before small
    // letters, and { after both. The plural entry shows only its singular.
    EXPECT_EQ(catalog->MessageIds(),
              (std::vector<std::string_view>{"Positionals", "Usage", "cannot read \"{1}\": {2}",
                                             "{1} file"}));
  }
}

TEST(MoCatalog, PluralFormsFollowTheCatalogsRule) {
  const std::string three_forms = std::string("one") + '\0' + "few" + '\0' + "many";
  struct Case {
    const char* why;
    std::string plural_forms;  // the header's value; "" for none
    std::string forms;
    std::vector<std::pair<std::uint64_t, const char*>> expected;
  };
  // By the Slavic rule 14 ends in 4, but 14 % 100 is neither below 10 nor at least 20, so it takes
  // index 2, "many"; 24 passes and takes 1. In the last two cases plural=n is the index itself:
  // for 2, the entry of two forms has nothing at index 2, and nplurals=2 bars index 2 although a
  // third form is stored. Both fall back to the first form.
  const std::vector<Case> cases = {
      {"Japanese: one form for every count",
       "nplurals=1; plural=0;",
       "件",
       {{0, "件"}, {1, "件"}, {2, "件"}, {1000000, "件"}}},
      {"no rule: English's", "", std::string("a") + '\0' + "b", {{0, "b"}, {1, "a"}, {2, "b"}}},
      {"an unreadable rule: English's",
       "nplurals=2; plural=n !=;",
       std::string("a") + '\0' + "b",
       {{1, "a"}, {7, "b"}}},
      {"three forms by a Slavic rule",
       "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
       "n%100>=20) ? 1 : 2);",
       three_forms,
       {{1, "one"},
        {21, "one"},
        {11, "many"},
        {3, "few"},
        {24, "few"},
        {14, "many"},
        {5, "many"},
        {0, "many"}}},
      {"a rule past the forms the entry has: the first",
       "nplurals=3; plural=n;",
       std::string("one") + '\0' + "two",
       {{1, "two"}, {2, "one"}, {9, "one"}}},
      {"a rule past its own number of forms: the first",
       "nplurals=2; plural=n;",
       three_forms,
       {{1, "few"}, {2, "one"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<MoCatalog> catalog =
        MoCatalog::Parse(WriteMo({{"", Header(c.plural_forms)}, {kSingular, c.forms}}));
    // A rule that cannot be read does not cost the catalog its messages: it is still accepted, and
    // only the choice of the form falls back.
    ASSERT_TRUE(catalog);
    for (const auto& [n, form] : c.expected) {
      EXPECT_EQ(catalog->FindPlural("{1} file", n), form) << "n = " << n;
    }
    EXPECT_EQ(catalog->FindPlural("{1} folder", 2), std::nullopt);
  }
}

TEST(PluralRule, ReadsTheRulesOfLanguages) {
  struct Case {
    const char* language;
    const char* value;
    std::uint64_t forms;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> indexes;  // n, index
  };
  // Worked through for the rule with ! and arithmetic: 1 gives !(0) = 1, and 1 * 2 / 4 % 3 is 0 in
  // whole numbers, so the comparison adds 1 and the index is 2. For 6, !(5) is 0 and 12 / 4 % 3 is
  // 0, which makes 1. Grouping * / % from the right would change both.
  const std::vector<Case> cases = {
      {"Japanese", "nplurals=1; plural=0;", 1, {{0, 0}, {1, 0}, {5, 0}}},
      {"English", "nplurals=2; plural=(n != 1);", 2, {{0, 1}, {1, 0}, {2, 1}}},
      {"French", "nplurals=2; plural=(n > 1);", 2, {{0, 0}, {1, 0}, {2, 1}}},
      {"Polish",
       "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);",
       3,
       {{1, 0}, {2, 1}, {5, 2}, {12, 2}, {22, 1}, {112, 2}}},
      {"Arabic",
       "nplurals=6; plural=n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 "
       "? 4 : 5;",
       6,
       {{0, 0}, {1, 1}, {2, 2}, {5, 3}, {50, 4}, {100, 5}, {102, 5}}},
      {"Slovenian, without spaces",
       "nplurals=4;plural=(n%100==1?0:n%100==2?1:n%100==3||n%100==4?2:3);",
       4,
       {{1, 0}, {102, 1}, {4, 2}, {5, 3}}},
      {"the rule before the number, ! and arithmetic",
       "plural=!(n - 1) + (n * 2 / 4 % 3 <= 0); nplurals=3;",
       3,
       {{1, 2}, {2, 0}, {3, 0}, {6, 1}}},
      {"a division by zero: the first form",
       "nplurals=2; plural=n / (n - n);",
       2,
       {{0, 0}, {3, 0}}},
      {"&& and || as C evaluates them",
       "nplurals=2; plural=n == 0 || 5 / n > 1;",
       2,
       {{0, 1}, {1, 1}, {4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const std::optional<PluralRule> rule = PluralRule::Parse(c.value);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->forms(), c.forms);
    // The last case needs || to stop at a true left side: for 0, 5 / n is then never worked out
    // and the index is 1. Were it worked out, the division by zero would make the index 0, as in
    // the case before.
    for (const auto& [n, index] : c.indexes) EXPECT_EQ(rule->Index(n), index) << "n = " << n;
  }

  // Both texts are correct C and are refused for their size alone: 200 nested parentheses and a
  // sum of 1001 terms. The reader's limits on depth and length have to lie below these.
  const std::string deep =
      "nplurals=2; plural=" + std::string(200, '(') + "n" + std::string(200, ')') + ";";
  std::string long_sum = "nplurals=2; plural=n";
  for (int i = 0; i < 1000; ++i) long_sum += "+n";
  for (const std::string& unreadable :
       {std::string("nplurals=2;"), std::string("plural=n;"), std::string("nplurals=0; plural=0;"),
        std::string("nplurals=2; plural=n +;"), std::string("nplurals=2; plural=(n;"),
        std::string("nplurals=2; plural=n ? 1;"), std::string("nplurals=2; plural=x;"),
        std::string("nplurals=2; plural=n 1;"), std::string("nplurals=2; plural=n = 1;"),
        std::string("nplurals=2; plural=99999999999999999999;"), deep, long_sum}) {
    EXPECT_EQ(PluralRule::Parse(unreadable), std::nullopt) << unreadable.substr(0, 60);
  }
}

TEST(MoCatalog, ADamagedCatalogIsRefusedWhole) {
  const std::string good = WriteMo(SampleEntries());
  ASSERT_TRUE(MoCatalog::Parse(good));
  const std::size_t count = SampleEntries().size();
  const std::size_t translations = 28 + 8 * count;
  struct Case {
    const char* why;
    std::function<void(std::string&)> damage;
  };
  // Sizes that overflow 32 bits are the hard cases: 0x20000000 entries of 8 bytes make
  // 0x100000000, which wraps to 0 and would seem to fit. The revision is the word at 4, so in this
  // little-endian file byte 6 belongs to its upper, major half. A table moved to 8 bytes before
  // the end has room for one of its five entries.
  const std::vector<Case> cases = {
      {"another magic", [](std::string& b) { b[0] = 'x'; }},
      {"a major revision this reader does not know", [](std::string& b) { b[6] = 2; }},
      {"more messages than the file holds", [](std::string& b) { PutWord(b, 8, 0x1000, false); }},
      {"a count whose tables wrap past 4 GiB",
       [](std::string& b) { PutWord(b, 8, 0x20000000, false); }},
      {"the originals' table past the end",
       [](std::string& b) { PutWord(b, 12, static_cast<std::uint32_t>(b.size() - 8), false); }},
      {"the translations' table past the end",
       [](std::string& b) { PutWord(b, 16, 0xFFFFFFF8, false); }},
      {"an original's offset past the end",
       [](std::string& b) { PutWord(b, 28 + 8 + 4, static_cast<std::uint32_t>(b.size()), false); }},
      {"an original's length past the end",
       [](std::string& b) { PutWord(b, 28 + 8, 0x7FFFFFFF, false); }},
      {"a translation's offset and length that wrap past 4 GiB",
       [=](std::string& b) {
         // 0xFFFFFFF0 + 0x20 is 0x100000010, in 32 bits only 16, so an end worked out in that
         // width would seem to lie inside the file.
         PutWord(b, translations + 8, 0x20, false);
         PutWord(b, translations + 12, 0xFFFFFFF0, false);
       }},
      {"a translation's length one byte past the end",
       [=](std::string& b) {
         const std::size_t last = translations + 8 * (count - 1);
         // From the start of the last text to the end of the file are 7 bytes, six of text and the
         // \0. One more makes a length of 8, the smallest that runs past the end.
         PutWord(
             b, last,
             static_cast<std::uint32_t>(b.size()) - static_cast<std::uint32_t>(b.find("引数")) + 1,
             false);
       }},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    EXPECT_EQ(MoCatalog::Parse(bytes), std::nullopt) << c.why;
  }

  // Cut short anywhere before the end of its last string.
  for (std::size_t size = 0; size + 1 < good.size(); ++size) {
    EXPECT_EQ(MoCatalog::Parse(good.substr(0, size)), std::nullopt) << "cut at " << size;
  }

  // Texts the programs could not show.
  for (const std::string& translation :
       {std::string("\xFF"), std::string("\xC0\x80"), std::string("\xED\xA0\x80"),
        std::string("\xF4\x90\x80\x80"), std::string("\xE4\xBD"), std::string("\x8E\xA6")}) {
    std::vector<MoEntry> entries = SampleEntries();
    entries[2].translation = "使" + translation;
    EXPECT_EQ(MoCatalog::Parse(WriteMo(entries)), std::nullopt) << "no UTF-8";
  }
  EXPECT_EQ(MoCatalog::Parse(WriteMo({{"", Header("nplurals=1; plural=0;", "Shift_JIS")},
                                      {"Usage", "\x8E\x67\x82\xA2\x95\xFB"}})),
            std::nullopt)
      << "another character set";
  EXPECT_TRUE(MoCatalog::Parse(
      WriteMo({{"", Header("nplurals=1; plural=0;", "utf-8")}, {"Usage", "使い方"}})))
      << "UTF-8 in small letters";
  EXPECT_TRUE(MoCatalog::Parse(WriteMo({{"Usage", "使い方"}}))) << "no header";
}

TEST(ChooseMessageLanguage, TheOverridesThenTheUserInterfaceLanguage) {
  // English has no catalog here and so is not listed; the empty string in the expected column
  // means that English serves.
  const std::vector<std::string_view> available = {"ja"};
  using Text = std::optional<std::string>;
  struct Case {
    // No value means the variable is not set. An empty text counts the same: the choice goes on to
    // the next source, from own to language to system.
    Text own, language;
    const char* system;
    const char* expected;
  };
  // A source that is set and not empty decides alone: "fr" gives English even where the system is
  // "ja", and so does "::", which names nothing. Within a list the first language that can be
  // served wins, and English can: "fr:de:ja" passes two without a catalog and gives "ja", while
  // "en_GB:ja" stops at English. Territory, character set and variant do not count in the match.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "ja", "ja"},
      {std::nullopt, std::nullopt, "en", ""},
      {std::nullopt, std::nullopt, "fr", ""},
      {std::nullopt, std::nullopt, "", ""},
      {"ja", std::nullopt, "en", "ja"},
      {"en", std::nullopt, "ja", ""},
      {"C", std::nullopt, "ja", ""},
      {"ja_JP.UTF-8", std::nullopt, "en", "ja"},
      {"ja@variant", std::nullopt, "en", "ja"},
      {"fr", std::nullopt, "ja", ""},
      {"fr:de:ja", std::nullopt, "en", "ja"},
      {"en_GB:ja", std::nullopt, "en", ""},
      {"", "ja", "en", "ja"},
      {"en", "ja", "ja", ""},
      {std::nullopt, "ja_JP:en", "en", "ja"},
      {std::nullopt, "", "ja", "ja"},
      {"", "", "en", ""},
      {std::nullopt, "::", "ja", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseMessageLanguage(c.own, c.language, c.system, available), c.expected)
        << "V4CONVERT_LANG=" << c.own.value_or("(unset)")
        << " LANGUAGE=" << c.language.value_or("(unset)") << " system=" << c.system;
  }
}

std::string BuiltJapaneseCatalog() {
#ifdef _WIN32
  // Under Wine the build folder has no path of its own: the catalog is found from where this
  // test program lies.
  const std::string tests = test::ThisProgram();
  return test::ReadBytes(tests.substr(0, tests.find_last_of(kPathSeparators)) + kPathSeparator +
                         NativePath(V4_JA_CATALOG_BESIDE_TESTS));
#else
  return test::ReadBytes(V4_JA_CATALOG);
#endif
}

#ifdef _WIN32
TEST(EmbeddedCatalogs, AreTheCompiledCatalogsOfTheBuild) {
  std::vector<std::string_view> languages;
  for (const EmbeddedCatalog& embedded : EmbeddedCatalogs()) {
    languages.push_back(embedded.language);
    EXPECT_TRUE(MoCatalog::Parse(embedded.bytes)) << embedded.language;
    if (embedded.language != "ja") continue;
    // A bare comparison: with EXPECT_EQ a failure would print both catalogs, binary bytes and all.
    EXPECT_TRUE(embedded.bytes == BuiltJapaneseCatalog());
    const std::optional<MoCatalog> catalog = MoCatalog::Parse(embedded.bytes);
    ASSERT_TRUE(catalog);
    EXPECT_GT(catalog->MessageIds().size(), 100u);
    EXPECT_EQ(catalog->Find("Usage"), "使い方");
  }
  EXPECT_TRUE(std::is_sorted(languages.begin(), languages.end()));
  // Without this an empty list would pass, since the checks in the loop would not run.
  EXPECT_NE(std::find(languages.begin(), languages.end(), "ja"), languages.end());
}
#else
// The catalog msgfmt makes of po/ja.po, read here and through gettext: every message and every
// plural form the same.
TEST(MoCatalog, AgreesWithGettextOnTheJapaneseCatalog) {
  const std::optional<MoCatalog> catalog = MoCatalog::Parse(BuiltJapaneseCatalog());
  ASSERT_TRUE(catalog);
  // Gettext translates nothing under the "C" locale, so the Japanese one must be installed and set
  // before the first lookup.
  ASSERT_NE(std::setlocale(LC_MESSAGES, "ja_JP.UTF-8"), nullptr);
  const std::string file = V4_JA_CATALOG;
  // Gettext adds the language, LC_MESSAGES and the file name by itself, so bindtextdomain needs
  // the folder above them: x/locale/ja/LC_MESSAGES/v4convert.mo gives x/locale.
  const std::string locale = file.substr(0, file.rfind("/ja/"));
  ASSERT_NE(bindtextdomain("v4convert", locale.c_str()), nullptr);
  bind_textdomain_codeset("v4convert", "UTF-8");
  const std::vector<std::string_view> ids = catalog->MessageIds();
  EXPECT_GT(ids.size(), 100u);
  std::size_t translated = 0;
  for (std::string_view id : ids) {
    const std::string message(id);
    const std::optional<std::string_view> found = catalog->Find(message);
    ASSERT_TRUE(found) << message;
    EXPECT_EQ(*found, dgettext("v4convert", message.c_str())) << message;
    if (*found != message) ++translated;
    for (const unsigned long n : {0ul, 1ul, 2ul, 5ul, 1000000ul}) {
      // Gettext looks the entry up by the singular. For counts other than 1 it would answer
      // "(plural)" if it found nothing, and the comparison would then fail.
      EXPECT_EQ(catalog->FindPlural(message, n),
                dngettext("v4convert", message.c_str(), "(plural)", n))
          << message << ", n = " << n;
    }
  }
  // Gettext answers with the message itself when it finds nothing: most must differ.
  EXPECT_GT(translated, ids.size() / 2);
  std::setlocale(LC_MESSAGES, "C");
}
#endif

}  // namespace
}  // namespace v4
