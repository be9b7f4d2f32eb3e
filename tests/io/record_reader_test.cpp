#include "io/record_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

std::vector<std::vector<std::string>> ReadAll(const std::string& path, int n) {
  std::optional<RecordReader> source = OpenSourceFile(SystemFileSystem(), path);
  std::vector<std::vector<std::string>> records;
  FieldBuffer fields;
  while (ReadRecord(source, n, fields)) {
    std::vector<std::string> record;
    for (int i = 1; i <= n; ++i) record.push_back(TextToUtf8(fields[i]));
    records.push_back(record);
  }
  EXPECT_FALSE(ReadRecord(source, n, fields));  // the end stays the end
  return records;
}

using Records = std::vector<std::vector<std::string>>;

TEST(RecordReader, ReadsFieldsByTheRecordFileRules) {
  TempDir dir;
  struct Case {
    std::string bytes;
    int n;
    Records expected;
  } cases[] = {
      // Leading and trailing blanks of unquoted fields go; blanks inside quotes stay.
      {"  1 , ab  ,\"  c,d \"\r\n", 3, {{"1", "ab", "  c,d "}}},
      // Text after a closing quote is dropped; an unclosed quote runs to the line end.
      {"\"ab\"xy,2\r\n\"open,3\r\n", 2, {{"ab", "2"}, {"open,3", ""}}},
      // A last record without CR LF; lone LF and lone CR end lines too.
      {"1,a\n2,b\r3,c", 2, {{"1", "a"}, {"2", "b"}, {"3", "c"}}},
      // Empty lines, blanks and end-of-file bytes after the last record are no record.
      {"1,a\r\n\r\n  \r\n\x1A", 2, {{"1", "a"}}},
      // A record the end cuts short gets empty cells, never the text of the record before.
      {"1,a,b\r\n2\r\n", 3, {{"1", "a", "b"}, {"2", "", ""}}},
      {"1,a,b\r\n2\r\n\x1A", 3, {{"1", "a", "b"}, {"2", "", ""}}},
      {"1,a,b\r\n2,\x1A\r\n", 3, {{"1", "a", "b"}, {"2", "", ""}}},
      // End-of-file bytes right behind the last field, without a line end, are not its text.
      {"1,ab  \x1A", 2, {{"1", "ab"}}},
      {"1,\"ab\x1A\x1A", 2, {{"1", "ab"}}},
      {"1,a\x1Ax,c\r\n", 3, {{"1", "a\x1Ax", "c"}}},
      // A line with fewer fields makes the read go on to the next line.
      {"1,a\r\n2,b,c\r\n", 3, {{"1", "a", "2"}, {"b", "c", ""}}},
      // A single stray byte is no record.
      {"\x1A", 2, {}},
      // Japanese text in code page 932.
      {"1,\x93\x79\x8D\xBB\r\n", 2, {{"1", "土砂"}}},
  };
  for (const Case& c : cases) {
    test::WriteBytes(dir / "f.txt", c.bytes);
    EXPECT_EQ(ReadAll(dir / "f.txt", c.n), c.expected) << c.bytes;
  }
}

TEST(RecordReader, ReadsWholeLinesWithoutTheEndOfFileBytes) {
  TempDir dir;
  test::WriteBytes(dir / "f.txt", "a,b\r\n\x1Ax\n1001,c  \x1A\x1A");
  RecordReader reader(SystemFileSystem(), dir / "f.txt");
  std::vector<std::string> lines;
  std::string line;
  while (!reader.AtEnd() && reader.ReadLineBytes(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a,b", "\x1Ax", "1001,c  "}));
}

TEST(RecordReader, ReadsNoLineAtTheEndOfFileBytesThatCloseTheFile) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\n\x1A", {"a"}},
      {"a\x1A\x1A", {"a"}},
      {"\x1A", {}},
      {"a\r\n  \x1A", {"a", "  "}},
      {"a\r\n\r\n\x1A\r\n", {"a", ""}},
      {"\x1A"
       "b\r\n",
       {"\x1A"
        "b"}},
  };
  for (const Case& c : cases) {
    RecordReader reader = RecordReader::OverBytes(c.bytes);
    std::vector<std::string> lines;
    std::string line;
    // Without a look at AtEnd in between: the reads themselves come to an end.
    while (lines.size() <= c.lines.size() && reader.ReadLineBytes(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.bytes;
    EXPECT_FALSE(reader.ReadLineBytes(line)) << c.bytes;
    EXPECT_EQ(line, "");
  }
}

// A file read a few bytes at a time, so that fields begin in one read and end in another.
class TricklingFile final : public InputFile {
 public:
  explicit TricklingFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = bytes_.copy(buffer, std::min(size, 1 + at_ % 7), at_);
    at_ += n;
    return n;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// A field is taken from where it lies when the bytes held reach its end, and gathered byte by
// byte when they do not: both must read alike, also where the reader drops what it has read.
TEST(RecordReader, ReadsAlikeWhereverTheReadsOfTheFileEnd) {
  std::string bytes;
  const std::string pieces[] = {"  1 , ab  ,\"  c,d \"\r\n", "\"ab\"xy,2\r\n\"open,3\r\n",
                                "1,a\n2,b\r3,c\r\n",         "1,a\x1Ax,c\r\n",
                                "1,\x93\x79\x8D\xBB\t \r\n", "7,     ,\r\n\r\n"};
  for (int i = 0; bytes.size() < 200000; ++i) bytes += pieces[i % std::size(pieces)];
  bytes += "9,last  \x1A";
  auto read_all = [](RecordReader reader) {
    std::vector<std::u16string> fields;
    std::u16string cells[5];
    while (reader.ReadRecord(4, cells)) fields.insert(fields.end(), cells + 1, cells + 5);
    return fields;
  };
  const std::vector<std::u16string> whole = read_all(RecordReader::OverBorrowedBytes(bytes));
  const std::vector<std::u16string> trickled =
      read_all(RecordReader(std::make_unique<TricklingFile>(bytes), "f.txt"));
  ASSERT_GT(whole.size(), 40000u);
  EXPECT_NE(std::find(whole.end() - 4, whole.end(), u"last"), whole.end());
  EXPECT_TRUE(whole == trickled);
}

TEST(RecordReader, KeepsNoCellFromAnEarlierRecord) {
  TempDir dir;
  test::WriteBytes(dir / "f.txt", "1,a,b\r\n2,c");
  std::optional<RecordReader> source = OpenSourceFile(SystemFileSystem(), dir / "f.txt");
  FieldBuffer fields;
  ASSERT_TRUE(ReadRecord(source, 3, fields));
  EXPECT_EQ(fields[3], u"b");
  ASSERT_TRUE(ReadRecord(source, 3, fields));
  EXPECT_EQ(fields[3], u"");
  EXPECT_FALSE(ReadRecord(source, 3, fields));
  EXPECT_EQ(fields[2], u"c");  // the end leaves the cells as they are
}

TEST(RecordReader, ReadsARunOfEmptyLinesInLinearTime) {
  // Every empty line is a record of empty fields; the end test before each of them must not
  // scan the rest of the run again.
  TempDir dir;
  test::WriteBytes(dir / "f.txt", "1,a\r\n" + std::string(40000, '\n') + "2,b\r\n");
  auto start = std::chrono::steady_clock::now();
  Records records = ReadAll(dir / "f.txt", 2);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(records.size(), 20002u);
  EXPECT_EQ(records.back(), (std::vector<std::string>{"2", "b"}));
  EXPECT_LT(seconds, 5.0);
}

TEST(FieldToWrite, WritesAFieldSoThatItReadsBackAsItIs) {
  struct Case {
    std::u16string field;
    std::optional<std::u16string> written;  // nothing: refused
    std::u16string read_back;
  } cases[] = {
      {u"砂礫", u"砂礫", u"砂礫"},
      {u"", u"", u""},
      {u"a\"b", u"a\"b", u"a\"b"},  // a double quote inside a bare field is text
      {u"砂,礫", u"\"砂,礫\"", u"砂,礫"},
      {u" a ", u" a ", u"a"},              // blanks around a bare field are padding
      {u"a\x1A", u"\"a\x1A\"", u"a\x1A"},  // an end-of-file byte at the end would end the file
      {u"a\x1A"
       u"b",
       u"a\x1A"
       u"b",
       u"a\x1A"
       u"b"},
      {u" \"a", std::nullopt, u""},  // needs the quotes and holds one
      {u"a,\"b", std::nullopt, u""},
      {u"a\r\nb", std::nullopt, u""},
  };
  for (const Case& c : cases) {
    const std::string name = TextToUtf8(c.field);
    if (!c.written) {
      EXPECT_TRUE(test::FailsNaming([&] { FieldToWrite(c.field, "L1.txt"); }, "\"L1.txt\""))
          << name;
      continue;
    }
    const std::u16string written = FieldToWrite(c.field, "L1.txt");
    EXPECT_EQ(written, *c.written) << name;
    // Written as the last field of the last record of a file, it reads back.
    const std::string bytes = EncodeCp932(u"1," + written);
    RecordReader reader = RecordReader::OverBytes(bytes);
    std::u16string cells[3];
    ASSERT_TRUE(reader.ReadRecord(2, cells)) << name;
    EXPECT_EQ(cells[2], c.read_back) << name;
  }
}

TEST(OpenSourceFile, AbsentAndEmptySourcesAreAbsent) {
  TempDir dir;
  EXPECT_FALSE(OpenSourceFile(SystemFileSystem(), dir / "none.txt"));
  EXPECT_FALSE(test::Exists(dir / "none.txt"));
  test::WriteBytes(dir / "EMPTY.TXT", "");
  EXPECT_FALSE(OpenSourceFile(SystemFileSystem(), dir / "empty.txt"));
  EXPECT_FALSE(test::Exists(dir / "EMPTY.TXT"));
  test::WriteBytes(dir / "N1A.TXT", "x");
  EXPECT_TRUE(OpenSourceFile(SystemFileSystem(), dir / "N1A.txt"));

  std::optional<RecordReader> closed;
  FieldBuffer fields;
  fields[1] = u"kept";
  EXPECT_FALSE(ReadRecord(closed, 1, fields));
  EXPECT_EQ(fields[1], u"kept");
}

}  // namespace
}  // namespace v4
