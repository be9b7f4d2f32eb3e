#include "io/record_reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"

namespace v4 {
namespace {

constexpr std::size_t kChunk = 65536;

bool IsBlankByte(int b) { return b == ' ' || b == '\t'; }
bool IsLineEndByte(int b) { return b == '\r' || b == '\n'; }

}  // namespace

RecordReader::RecordReader(FileReader& fs, std::string path)
    : file_(fs.OpenRead(path)), path_(std::move(path)) {}

RecordReader::RecordReader(std::unique_ptr<InputFile> input, std::string path)
    : file_(std::move(input)), path_(std::move(path)) {}

RecordReader RecordReader::OverBytes(std::string_view bytes, std::string path) {
  // The bytes are the whole input at once: nothing is read in chunks, so reading a short
  // record costs no chunk-sized buffer.
  RecordReader reader(nullptr, std::move(path));
  reader.buffer_.assign(bytes);
  reader.exhausted_ = true;
  return reader;
}

RecordReader RecordReader::OverBorrowedBytes(std::string_view bytes) {
  RecordReader reader(nullptr, "");
  reader.borrowed_ = true;
  reader.borrowedBytes_ = bytes;
  reader.exhausted_ = true;
  return reader;
}

std::u16string FieldToWrite(std::u16string_view field, const std::string& path) {
  // The reader looks at bytes, and none of the bytes it treats apart is the second byte of a
  // double-byte character, so the test runs over the code page 932 form.
  const std::string bytes = EncodeCp932(field);
  const std::size_t first = bytes.find_first_not_of(" \t");
  const std::size_t last = bytes.find_last_not_of(" \t");
  const bool line_end = bytes.find_first_of("\r\n") != std::string::npos;
  const bool needs_quotes = line_end || bytes.find(',') != std::string::npos ||
                            (first != std::string::npos && bytes[first] == '"') ||
                            (last != std::string::npos && bytes[last] == '\x1A');
  if (!needs_quotes) return std::u16string(field);
  if (line_end || bytes.find('"') != std::string::npos) {
    ThrowDataError(Tr("the name \"{1}\" cannot be stored in \"{2}\" so that it reads back as it is",
                      {TextToUtf8(field), path}));
  }
  std::u16string quoted;
  quoted.reserve(field.size() + 2);
  quoted.push_back(u'"');
  quoted.append(field);
  quoted.push_back(u'"');
  return quoted;
}

std::vector<std::string> ReadLines(std::string_view bytes) {
  RecordReader reader = RecordReader::OverBytes(bytes);
  std::vector<std::string> lines;
  std::string line;
  while (!reader.AtEnd() && reader.ReadLineBytes(line)) lines.push_back(line);
  return lines;
}

int RecordReader::PeekFurther(std::size_t ahead) {
  while (pos_ + ahead >= Data().size()) {
    if (exhausted_) return -1;
    if (pos_ > kChunk) {
      // Drop what was read so the buffer stays about one chunk long.
      buffer_.erase(0, pos_);
      consumed_ += static_cast<std::int64_t>(pos_);
      pos_ = 0;
    }
    // Read into a chunk that is not cleared first, then taken over as far as it was filled.
    const std::unique_ptr<char[]> chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    std::size_t n = file_->Read(chunk.get(), kChunk);
    buffer_.append(chunk.get(), n);
    if (n == 0) exhausted_ = true;
  }
  return static_cast<unsigned char>(Data()[pos_ + ahead]);
}

void RecordReader::Skip(std::size_t count) { pos_ += count; }

void RecordReader::TakeHeldBytesUpTo(bool comma, std::string* bytes) {
  // A byte below 0x2D is the only kind that can stop the scan, so most bytes cost one test.
  const std::string_view data = Data();
  std::size_t end = pos_;
  for (; end < data.size(); ++end) {
    const char b = data[end];
    if (static_cast<unsigned char>(b) > ',') continue;
    if (b == '\r' || b == '\n' || b == '\x1A' || (comma && b == ',')) break;
  }
  if (bytes != nullptr) bytes->assign(data.substr(pos_, end - pos_));
  pos_ = end;
}

void RecordReader::ConsumeLineEnd() {
  int c = Peek(0);
  if (c == '\r') {
    Skip(1);
    if (Peek(0) == '\n') Skip(1);
  } else if (c == '\n') {
    Skip(1);
  }
}

bool RecordReader::AtEnd() {
  // The look-ahead resumes where an earlier one found the first other byte, so a long run of
  // empty lines is scanned once, not once for every record it holds.
  std::int64_t here = consumed_ + static_cast<std::int64_t>(pos_);
  std::size_t ahead = blank_run_end_ > here ? static_cast<std::size_t>(blank_run_end_ - here) : 0;
  for (;; ++ahead) {
    int c = Peek(ahead);
    if (c < 0) return true;
    if (!IsBlankByte(c) && !IsLineEndByte(c) && c != 0x1A) {
      blank_run_end_ = consumed_ + static_cast<std::int64_t>(pos_ + ahead);
      return false;
    }
  }
}

bool RecordReader::ReadField(std::u16string& text) { return ReadFieldInto(&text); }

bool RecordReader::ReadFieldInto(std::u16string* text) {
  if (text != nullptr) text->clear();
  while (IsBlankByte(Peek(0))) Skip(1);
  int c = Peek(0);
  if (c < 0) return false;
  // End-of-file bytes behind the last record are no field, also for a record they cut short.
  if (c == 0x1A && AtEnd()) return false;
  // End-of-file bytes that close the file also close a field they follow directly, as when a
  // last line without its line end is followed by one.
  auto ends_file = [this](int b) { return b == 0x1A && AtEnd(); };
  // A field read past keeps no bytes.
  std::string bytes;
  const bool keep = text != nullptr;
  if (c == '"') {
    Skip(1);
    for (c = Peek(0); c >= 0 && c != '"' && !IsLineEndByte(c) && !ends_file(c); c = Peek(0)) {
      if (keep) bytes.push_back(static_cast<char>(c));
      Skip(1);
    }
    if (c == '"') {
      Skip(1);
      for (c = Peek(0); c >= 0 && c != ',' && !IsLineEndByte(c); c = Peek(0)) Skip(1);
    }
  } else {
    const std::size_t begin = pos_;
    TakeHeldBytesUpTo(true, nullptr);
    const std::string_view data = Data();
    if (pos_ < data.size() && (data[pos_] == ',' || IsLineEndByte(data[pos_]))) {
      // The whole field is held, up to the comma or line end that ends it: decoded from where
      // it lies, without a copy.
      std::string_view field = data.substr(begin, pos_ - begin);
      while (!field.empty() && IsBlankByte(static_cast<unsigned char>(field.back()))) {
        field.remove_suffix(1);
      }
      if (text != nullptr) DecodeCp932Into(field, *text);
      if (data[pos_] == ',') {
        Skip(1);
      } else {
        ConsumeLineEnd();
      }
      return true;
    }
    // The field goes on past the bytes held, or meets an end-of-file byte, which may end it.
    if (keep) bytes.assign(data.substr(begin, pos_ - begin));
    for (c = Peek(0); c >= 0 && c != ',' && !IsLineEndByte(c) && !ends_file(c); c = Peek(0)) {
      if (keep) bytes.push_back(static_cast<char>(c));
      Skip(1);
    }
    while (!bytes.empty() && IsBlankByte(static_cast<unsigned char>(bytes.back())))
      bytes.pop_back();
  }
  if (c == ',') {
    Skip(1);
  } else if (IsLineEndByte(c)) {
    ConsumeLineEnd();
  }
  if (text != nullptr) DecodeCp932Into(bytes, *text);
  return true;
}

bool RecordReader::ReadRecord(int n, std::u16string* cells) {
  if (AtEnd()) return false;
  for (int i = 1; i <= n; ++i) ReadField(cells[i]);
  return true;
}

bool RecordReader::ReadRecordField(int n, int wanted, std::u16string& cell) {
  if (AtEnd()) return false;
  cell.clear();
  for (int i = 1; i <= n; ++i) ReadFieldInto(i == wanted ? &cell : nullptr);
  return true;
}

bool RecordReader::ReadLineBytes(std::string& bytes) {
  bytes.clear();
  int c = Peek(0);
  // End-of-file bytes that close the file are no line of their own, and not part of a last line
  // without its line end.
  if (c < 0 || (c == 0x1A && AtEnd())) return false;
  TakeHeldBytesUpTo(false, &bytes);
  for (c = Peek(0); c >= 0 && !IsLineEndByte(c) && !(c == 0x1A && AtEnd()); c = Peek(0)) {
    bytes.push_back(static_cast<char>(c));
    Skip(1);
  }
  ConsumeLineEnd();
  return true;
}

std::optional<RecordReader> OpenSourceFile(FileSystem& fs, const std::string& path) {
  std::optional<SourceFile> source = OpenSource(fs, path);
  if (!source) return std::nullopt;
  return std::optional<RecordReader>(std::in_place, std::move(source->file),
                                     std::move(source->path));
}

bool ReadRecord(std::optional<RecordReader>& source, int n, FieldBuffer& fields) {
  return source && source->ReadRecord(n, fields.cells.data());
}

}  // namespace v4
