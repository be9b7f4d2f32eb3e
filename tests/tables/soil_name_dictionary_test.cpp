#include "tables/soil_name_dictionary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "io/encoding.hpp"

namespace v4 {
namespace {

// Bytes that stress the record reader: quoted fields with commas, blank and missing fields
// (a record then runs on over the next line), extra fields (every later record shifts), all
// three line ends, blanks behind a field, empty lines, end-of-file bytes within a line and at
// the end, double-byte names and bytes that do not decode.
class Bytes {
 public:
  explicit Bytes(unsigned seed) : random_(seed) {}

  std::string Name() {
    static const char16_t* kNames[] = {u"砂", u"礫", u"粘土", u"砂礫", u"シルト", u"", u"a,b"};
    std::u16string name = kNames[Pick(std::size(kNames))];
    if (Pick(6) == 0) return "\"" + EncodeCp932(name) + "\"";
    if (Pick(20) == 0) return "\x81";  // a lead byte without its trail byte
    return EncodeCp932(name);
  }

  // A byte the reader treats apart.
  std::string Separator() {
    static const char* kBytes[] = {"\n", "\r", ",", "\x1A", " ", "\t", "\"", "x"};
    return kBytes[Pick(std::size(kBytes))];
  }

  std::string Line() {
    std::string line = std::to_string(Pick(4000)) + "," + Name();
    const std::size_t fields = Pick(10) == 0 ? Pick(8) : 4;
    for (std::size_t i = 0; i < fields; ++i) line += "," + std::string(Pick(3), ' ');
    static const char* kTails[] = {"", " ", "\t", "\x1A", " \x1A"};
    line += kTails[Pick(std::size(kTails))];
    static const char* kEnds[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\r\n\r\n", ""};
    return line + kEnds[Pick(std::size(kEnds))];
  }

  std::string Content(std::size_t lines) {
    std::string content;
    for (std::size_t i = 0; i < lines; ++i) content += Line();
    static const char* kEnds[] = {"", "\x1A", "\r\n\x1A", "  \r\n", "\r\n\r\n"};
    return content + kEnds[Pick(std::size(kEnds))];
  }

  std::size_t Pick(std::size_t n) { return random_() % n; }

 private:
  std::mt19937 random_;
};

// What reading the whole content anew gives: every record, and for each name the first
// record that has it.
void ExpectSameAsReadAnew(const SoilNameDictionary& dictionary, const std::string& what) {
  const std::vector<SoilNameRecord> records = ReadSixFieldRecords(dictionary.bytes());
  ASSERT_EQ(dictionary.RecordCount(), records.size()) << what;
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(dictionary.RecordAt(i).fields, records[i].fields) << what << ", record " << i;
  }
  std::map<std::u16string, const SoilNameRecord*> firsts;
  for (const SoilNameRecord& record : records) firsts.try_emplace(record.fields[2], &record);
  std::vector<std::u16string> names = {u"砂", u"礫",  u"粘土",   u"砂礫", u"シルト",
                                       u"",   u"a,b", u"\xDC81", u"none"};
  for (const auto& [name, first] : firsts) names.push_back(name);
  for (const std::u16string& name : names) {
    const auto first_of = firsts.find(name);
    const SoilNameRecord* first =
        name.empty() || first_of == firsts.end() ? nullptr : first_of->second;
    const std::optional<SoilNameRecord> found = dictionary.FindExact(name);
    ASSERT_EQ(found.has_value(), first != nullptr) << what << ": " << TextToUtf8(name);
    if (found) {
      EXPECT_EQ(found->fields, first->fields) << what << ": " << TextToUtf8(name);
    }
  }
}

// A dictionary changed in place (appends, insertions and removals of lines, changes near the
// end and anywhere),
// given whole or as its kept bytes and new end, answers as one read anew from its new content.
TEST(SoilNameDictionary, AChangedDictionaryAnswersAsOneReadAnew) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    Bytes bytes(seed);
    SoilNameDictionary dictionary;
    dictionary.Adopt("KISHITU.TXT", bytes.Content(bytes.Pick(30)));
    ExpectSameAsReadAnew(dictionary, "seed " + std::to_string(seed));
    for (int change = 0; change < 25; ++change) {
      std::string content = dictionary.bytes();
      const std::size_t at = content.empty() ? 0 : bytes.Pick(content.size() + 1);
      switch (bytes.Pick(7)) {
        case 0:  // an append
          content += bytes.Line();
          break;
        case 1: {  // a line inserted at a line start
          std::size_t line_start = content.rfind('\n', at == 0 ? 0 : at - 1);
          line_start = line_start == std::string::npos ? 0 : line_start + 1;
          content.insert(std::min(line_start, content.size()), bytes.Line());
          break;
        }
        case 2:  // the end cut off and written anew
          content = content.substr(0, at) + bytes.Content(bytes.Pick(3));
          break;
        case 3:  // a few bytes changed anywhere
          content.replace(at, std::min<std::size_t>(bytes.Pick(4), content.size() - at),
                          bytes.Pick(2) == 0 ? bytes.Name() : bytes.Separator());
          break;
        case 4: {  // a line taken out
          std::size_t line_start = content.rfind('\n', at == 0 ? 0 : at - 1);
          line_start = line_start == std::string::npos ? 0 : line_start + 1;
          line_start = std::min(line_start, content.size());
          const std::size_t line_end = content.find('\n', line_start);
          content.erase(line_start, line_end == std::string::npos ? std::string::npos
                                                                  : line_end + 1 - line_start);
          break;
        }
        case 5:  // a line put at the beginning
          content.insert(0, bytes.Line());
          break;
        default:  // emptied
          if (bytes.Pick(4) == 0) content.clear();
          break;
      }
      // The change given whole, or as the bytes that stay and what follows them.
      const std::string before = dictionary.bytes();
      const std::size_t common = static_cast<std::size_t>(
          std::mismatch(before.begin(), before.end(), content.begin(), content.end()).first -
          before.begin());
      const std::size_t keep = bytes.Pick(2) == 0 ? 0 : common;
      EXPECT_EQ(dictionary.Update(keep, std::string_view(content).substr(keep)), common);
      ASSERT_EQ(dictionary.bytes(), content);
      ExpectSameAsReadAnew(dictionary,
                           "seed " + std::to_string(seed) + ", change " + std::to_string(change));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// A long dictionary changed near its end, where few records come behind the change: the
// records behind it keep their place in the index under their new numbers, also when a name
// they have is dropped in front of them or comes back there.
TEST(SoilNameDictionary, ChangesNearTheEndOfALongDictionaryKeepTheRecordsBehindThem) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    Bytes bytes(seed);
    SoilNameDictionary dictionary;
    dictionary.Adopt("XKISHITU.TXT", bytes.Content(600));
    for (int change = 0; change < 20; ++change) {
      std::string content = dictionary.bytes();
      // A line start among the last few lines.
      std::size_t at = content.size() - std::min<std::size_t>(content.size(), bytes.Pick(300));
      const std::size_t line_start = content.rfind('\n', at == 0 ? 0 : at - 1);
      at = line_start == std::string::npos ? 0 : std::min(line_start + 1, content.size());
      switch (bytes.Pick(3)) {
        case 0:  // a line inserted: the records behind move on
          content.insert(at, bytes.Line());
          break;
        case 1: {  // a line taken out: they move back
          const std::size_t line_end = content.find('\n', at);
          content.erase(at, line_end == std::string::npos ? std::string::npos : line_end + 1 - at);
          break;
        }
        default:  // a line made longer or shorter
          content.replace(at, std::min<std::size_t>(bytes.Pick(8), content.size() - at),
                          bytes.Name());
          break;
      }
      dictionary.Update(0, content);
      ASSERT_EQ(dictionary.bytes(), content);
      ExpectSameAsReadAnew(dictionary,
                           "seed " + std::to_string(seed) + ", change " + std::to_string(change));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// A long dictionary's copy holds little beside its bytes: a line added to it (a soil name
// registered) does not make it take twice its size, as growing a string by doubling would.
TEST(SoilNameDictionary, ALineAddedToALongDictionaryKeepsItsCopyNearItsSize) {
  std::string content;
  for (int i = 0; i < 50000; ++i) {
    content += std::to_string(1000 + i % 999) + ",name" + std::to_string(i) + ",,,,1000\r\n";
  }
  SoilNameDictionary dictionary;
  dictionary.Adopt("KISHITU.TXT", std::string(content));  // no room beyond its size
  for (int i = 0; i < 100; ++i) {
    const std::string line = "4001,added" + std::to_string(i) + ",,,,4001\r\n";
    const std::size_t size = dictionary.bytes().size();
    dictionary.Update(size, line);
    content += line;
  }
  ASSERT_EQ(dictionary.bytes(), content);
  EXPECT_LE(dictionary.bytes().capacity(), content.size() + RoomToGrow(content.size()));
  ExpectSameAsReadAnew(dictionary, "after the additions");
}

// Changes right behind a record that its reading depends on.
TEST(SoilNameDictionary, AChangeRightBehindARecordReadsItAnew) {
  struct Case {
    std::string before, after, why;
  } cases[] = {
      {"1,a,,,,\rb,c,,,,\r\n", "1,a,,,,\r\nb,c,,,,\r\n",
       "a lone CR that gains its LF: the next record begins one byte later"},
      {"1,a\x1A\r\n2,b,,,,\r\n", "1,a\x1A\r\n",
       "an end-of-file byte in a field that now ends the file"},
      {"1,a\x1A\r\n", "1,a\x1A\r\n2,b,,,,\r\n", "an end-of-file byte that no longer ends the file"},
      {"1,a,,\r\n", "1,a,,\r\n2,b,,,,\r\n", "a record cut short that now runs on"},
      {"1,\"a,\r\n", "1,\"a,\"\r\n", "a quote that now closes"},
      {"1,a,,,,\r\n\r\n", "1,a,,,,\r\n\r\n2,b,,,,\r\n", "an empty line that becomes a field"},
  };
  for (const Case& c : cases) {
    SoilNameDictionary dictionary;
    dictionary.Adopt("KISHITU.TXT", c.before);
    dictionary.Update(0, c.after);
    ExpectSameAsReadAnew(dictionary, c.why);
  }
}

// Many names, many of them more than once: the index keeps the first record of each through
// its growth and through changes at the end.
TEST(SoilNameDictionary, ManyNamesKeepTheirFirstRecord) {
  std::string content;
  for (int i = 0; i < 5000; ++i) {
    content += std::to_string(i) + ",name" + std::to_string(i % 3000) + ",,,,1\r\n";
  }
  SoilNameDictionary dictionary;
  dictionary.Adopt("XKISHITU.TXT", content);
  for (int i = 0; i < 200; ++i) {
    content += std::to_string(5000 + i) + ",name" + std::to_string(2900 + i) + ",,,,1\r\n";
    dictionary.Update(0, content);
  }
  EXPECT_EQ(dictionary.RecordCount(), 5200u);
  for (int n = 0; n < 3100; n += 7) {
    const std::optional<SoilNameRecord> found =
        dictionary.FindExact(Utf8ToText("name" + std::to_string(n)));
    ASSERT_TRUE(found) << n;
    EXPECT_EQ(TextToUtf8(found->fields[1]), std::to_string(n < 3000 ? n : 5000 + n - 2900)) << n;
  }
  EXPECT_FALSE(dictionary.FindExact(u"name3100"));
}

}  // namespace
}  // namespace v4
