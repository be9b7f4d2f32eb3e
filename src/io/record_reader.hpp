#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_system.hpp"

namespace v4 {

// Reads a text file of comma-separated records in code page 932, streaming it in chunks.
//
// A field: blanks (space, tab) before it are skipped. A field that begins with a double quote
// runs to the next double quote, or to the line end when none closes it on that line; what
// follows the closing quote up to the next comma or line end is dropped. Any other field runs
// to the next comma or line end, and its trailing blanks are removed. The comma or line end
// that ends a field is consumed, and a line end met where a field begins gives an empty field.
// CR LF, a lone LF and a lone CR each end a line.
//
// The end: a file is at its end when nothing but line ends, blanks and end-of-file bytes
// (0x1A) is left, so a stray byte or empty line behind the last record is never a record.
class RecordReader {
 public:
  // Opens an existing file (the path is already resolved).
  RecordReader(FileReader& fs, std::string path);
  // Reads from `input`; `path` names it in messages.
  RecordReader(std::unique_ptr<InputFile> input, std::string path);
  // Reads bytes held in memory (a copy of them); `path`, when given, names them in messages.
  static RecordReader OverBytes(std::string_view bytes, std::string path = "");
  // Reads bytes held in memory without copying them: they must stay as they are, where they
  // are, for as long as the reader reads.
  static RecordReader OverBorrowedBytes(std::string_view bytes);

  const std::string& path() const { return path_; }

  // True when nothing but line ends, blanks and 0x1A bytes is left.
  bool AtEnd();
  // The 1-based byte position of the next byte to read.
  std::int64_t Position() const { return consumed_ + static_cast<std::int64_t>(pos_) + 1; }
  // Reads one field; false (and the empty text) when no byte is left.
  bool ReadField(std::u16string& text);
  // Reads cells[1..n] as one record; false at the end, cells untouched. Cells that the end of
  // the file cuts off become empty.
  bool ReadRecord(int n, std::u16string* cells);
  // The same, giving field `wanted` (1 to n) only: the others are read past, not decoded.
  bool ReadRecordField(int n, int wanted, std::u16string& cell);
  // Reads the bytes of one line without its line end; false when no byte is left, or only the
  // end-of-file bytes (0x1A) that close the file.
  bool ReadLineBytes(std::string& bytes);

 private:
  // The bytes read in and not yet dropped: the buffer, or the borrowed bytes.
  std::string_view Data() const { return borrowed_ ? borrowedBytes_ : std::string_view(buffer_); }
  // The byte `ahead` bytes on, or -1 past the end; reads on (PeekFurther) only past what the
  // buffer holds.
  int Peek(std::size_t ahead) {
    const std::string_view data = Data();
    return pos_ + ahead < data.size() ? static_cast<unsigned char>(data[pos_ + ahead])
                                      : PeekFurther(ahead);
  }
  int PeekFurther(std::size_t ahead);
  // Sets `bytes` (unless it is null) to the bytes the buffer already holds from here up to a
  // line end, an end-of-file byte or (with `comma`) a comma, and moves past them: a field or
  // line takes them at once, then goes on byte by byte, past the buffer's end or at an
  // end-of-file byte, which may or may not end the file.
  void TakeHeldBytesUpTo(bool comma, std::string* bytes);
  // Reads one field, decoded into `text` unless it is null.
  bool ReadFieldInto(std::u16string* text);
  void Skip(std::size_t count);
  void ConsumeLineEnd();

  std::unique_ptr<InputFile> file_;
  std::string path_;
  std::string buffer_;
  bool borrowed_ = false;
  std::string_view borrowedBytes_;
  std::size_t pos_ = 0;
  std::int64_t consumed_ = 0;
  bool exhausted_ = false;
  // Where the last look-ahead of AtEnd met a byte other than a blank, line end or 0x1A.
  std::int64_t blank_run_end_ = 0;
};

// The text that stands for `field` in a record written to a file this reader reads, so that the
// reader gives the field back. A field is written as it is unless the reader would take part of
// it for more than text: a comma or a line end in it, a double quote at its start or an
// end-of-file byte at its end. Such a field goes between double quotes, unless it holds a double
// quote or a line end itself, which no form gives back: it is refused with ConversionError
// naming the field and `path`, the file it was meant for. Blanks around a field written as it
// is are padding, which the reader drops, as the fixed columns of these files rely on.
std::u16string FieldToWrite(std::u16string_view field, const std::string& path);

// The lines that the reader reads from `bytes` one by one, without their line ends; empty lines
// and end-of-file bytes behind the last line are no line.
std::vector<std::string> ReadLines(std::string_view bytes);

// The field cells of one reader of records: cells 1 to 100, cell 0 not used. Each step keeps
// its own; nothing in them outlives the step.
struct FieldBuffer {
  std::array<std::u16string, 101> cells;
  std::u16string& operator[](int i) { return cells[static_cast<std::size_t>(i)]; }
  const std::u16string& operator[](int i) const { return cells[static_cast<std::size_t>(i)]; }
};

// The source test of every step: the file `path` names (letter case aside) when it exists and
// is not empty. An empty file is deleted; an absent one stays absent (nothing is created).
std::optional<RecordReader> OpenSourceFile(FileSystem& fs, const std::string& path);

// Reads the next record of `source` into cells 1 to n of `fields`: true when a record was read.
// At the end of the source, and at once for a closed source (nothing), false, and the cells
// stay as they are.
bool ReadRecord(std::optional<RecordReader>& source, int n, FieldBuffer& fields);

}  // namespace v4
