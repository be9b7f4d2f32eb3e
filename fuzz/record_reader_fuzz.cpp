// The record reader and the line reader on any bytes. Byte 1 of the input is the number of
// fields per record (1 to 100), byte 2 the largest chunk the streamed file hands out at once
// (1 to 256 bytes, 4096 more behind the long record), byte 3 255 to put the rest behind a
// record of 66000 bytes (records only); the rest is the file.
//
// Properties: every read that gives something moves on, so no loop over a file hangs; the
// position never passes the end; a file read through small chunks reads exactly as the same
// bytes in memory, and as borrowed bytes; a record read for one field gives that field and ends
// where the whole record does; no line holds a line end.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "io/record_reader.hpp"

namespace {

using v4::RecordReader;
using v4::fuzz::Check;

// A file that hands out at most `chunk` bytes per read.
class ChunkedInput final : public v4::InputFile {
 public:
  ChunkedInput(std::string_view bytes, std::size_t chunk)
      : rest_(bytes), size_(bytes.size()), chunk_(chunk) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, chunk_, rest_.size()});
    if (n > 0) std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(size_); }

 private:
  std::string_view rest_;
  std::size_t size_;
  std::size_t chunk_;
};

struct Reading {
  std::vector<std::u16string> fields;
  std::vector<std::int64_t> positions;
  friend bool operator==(const Reading&, const Reading&) = default;
};

Reading ReadRecords(RecordReader& reader, int n, std::size_t size) {
  Reading reading;
  std::vector<std::u16string> cells(static_cast<std::size_t>(n) + 1);
  for (;;) {
    const std::int64_t before = reader.Position();
    if (!reader.ReadRecord(n, cells.data())) break;
    Check(reader.Position() > before, "a record read moves on");
    Check(reader.Position() <= static_cast<std::int64_t>(size) + 1,
          "the position stays in the file");
    reading.positions.push_back(before);
    reading.fields.insert(reading.fields.end(), cells.begin() + 1, cells.end());
  }
  Check(reader.AtEnd(), "no record is left when ReadRecord gives none");
  return reading;
}

Reading ReadFields(RecordReader& reader, std::size_t size) {
  Reading reading;
  std::u16string text;
  for (;;) {
    const std::int64_t before = reader.Position();
    if (!reader.ReadField(text)) break;
    Check(reader.Position() > before, "a field read moves on");
    Check(reader.Position() <= static_cast<std::int64_t>(size) + 1,
          "the position stays in the file");
    reading.positions.push_back(before);
    reading.fields.push_back(text);
  }
  return reading;
}

Reading ReadLineByLine(RecordReader& reader) {
  Reading reading;
  std::string line;
  while (!reader.AtEnd()) {
    const std::int64_t before = reader.Position();
    Check(reader.ReadLineBytes(line), "a line is left when the reader is not at its end");
    Check(reader.Position() > before, "a line read moves on");
    Check(line.find_first_of("\r\n") == std::string::npos, "a line holds no line end");
    reading.positions.push_back(before);
    reading.fields.emplace_back(line.begin(), line.end());
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int n = 1 + data[0] % 100;
  // Behind one long record, the file is read where the reader has dropped what it read from its
  // buffer (every 64 KiB).
  const bool far = data[2] == 255;
  // Every read the reader makes costs it a buffer of its own size, so chunks are not too small.
  const std::size_t chunk = (far ? 4096 : 1) + data[1];
  std::string bytes = far ? std::string(66000, 'x') + "\r\n" : std::string();
  bytes.append(v4::fuzz::AsBytes(data + 3, size - 3));

  RecordReader whole = RecordReader::OverBytes(bytes);
  RecordReader chunked(std::make_unique<ChunkedInput>(bytes, chunk), "fuzz");
  const Reading records = ReadRecords(whole, n, bytes.size());
  Check(records == ReadRecords(chunked, n, bytes.size()),
        "records read in chunks are the records read at once");
  RecordReader borrowed = RecordReader::OverBorrowedBytes(bytes);
  Check(records == ReadRecords(borrowed, n, bytes.size()),
        "records read from borrowed bytes are the records read from a copy");
  // One field of each record, the others read past.
  const int wanted = 1 + data[1] % n;
  RecordReader one_field = RecordReader::OverBorrowedBytes(bytes);
  std::u16string cell;
  for (std::size_t k = 0; k < records.positions.size(); ++k) {
    Check(one_field.Position() == records.positions[k],
          "a record read for one field moves on alike");
    Check(one_field.ReadRecordField(n, wanted, cell), "a record is read for one field");
    Check(
        cell ==
            records.fields[k * static_cast<std::size_t>(n) + static_cast<std::size_t>(wanted) - 1],
        "the one field read is the field of the whole record");
  }
  Check(!one_field.ReadRecordField(n, wanted, cell), "no record is left for one field");

  if (far) return 0;

  RecordReader fields = RecordReader::OverBytes(bytes);
  RecordReader chunked_fields(std::make_unique<ChunkedInput>(bytes, chunk), "fuzz");
  Check(ReadFields(fields, bytes.size()) == ReadFields(chunked_fields, bytes.size()),
        "fields read in chunks are the fields read at once");

  RecordReader lines = RecordReader::OverBytes(bytes);
  RecordReader chunked_lines(std::make_unique<ChunkedInput>(bytes, chunk), "fuzz");
  const Reading line_reading = ReadLineByLine(lines);
  Check(line_reading == ReadLineByLine(chunked_lines),
        "lines read in chunks are the lines read at once");
  const std::vector<std::string> all_lines = v4::ReadLines(bytes);
  Check(all_lines.size() == line_reading.fields.size(), "ReadLines gives every line");
  return 0;
}
