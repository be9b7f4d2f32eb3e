#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/file_system.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"

namespace v4 {

// What the table conversions (the cross tables and the merged tables) share: their lines, their
// single-precision fields and their sources read one record ahead.

// A table line built field by field: a comma goes before every field but the first.
class TableLineText {
 public:
  explicit TableLineText(std::u16string_view first_field) : line_(first_field) {}
  TableLineText& Add(std::u16string_view field) {
    line_ += u',';
    line_ += field;
    return *this;
  }
  const std::u16string& text() const { return line_; }

 private:
  std::u16string line_;
};

// The value of a numeric field as a single-precision number. A value beyond the range of
// single precision throws NumberRangeError, as storing it would overflow.
float SingleValue(std::u16string_view text);

// Appends field `key_field` of every record of `source` (records of `field_count` fields),
// read to its end, to `keys` as single-precision values.
void CollectKeys(RecordReader& source, int field_count, int key_field, std::vector<float>& keys);

// A present source of a merge, which reads it twice: once for its keys, once for its lines.
// The file is opened once; a small one is read into memory then and both passes read the bytes
// held, so it is not opened and read a second time. A larger one is read from the file in
// chunks by each pass, as its size should cost no memory.
class TwoPassSource {
 public:
  explicit TwoPassSource(SourceFile source);

  const std::string& path() const { return path_; }
  // A reader from the source's beginning: the first reads the file opened by the source test,
  // a later one opens it anew, unless its bytes are held.
  RecordReader Reader(FileReader& fs);

 private:
  std::string path_;
  std::unique_ptr<InputFile> file_;  // until the first pass of a file that is not held
  std::optional<std::string> bytes_;
};

// The sources of a merge by key, in `data_set_dir`: for each name the source when it is present
// (an empty one is deleted and counts as absent), nothing otherwise; the key of every record of
// the present sources is appended to `keys`.
std::vector<std::optional<TwoPassSource>> CollectSourceKeys(FileSystem& fs,
                                                            const std::string& data_set_dir,
                                                            const std::vector<const char*>& names,
                                                            int field_count, int key_field,
                                                            std::vector<float>& keys);

// A source of a merge by key, read at most one record ahead: the record read last stays
// current until a line of its own key takes it, and no further record is read meanwhile. A
// record whose key has already passed therefore stays current for good and blocks the rest of
// its source; the old tables list their keys ascending, so this does not happen with them.
class LookAheadSource {
 public:
  // A source that is not present (nothing) is finished from the start.
  LookAheadSource(FileReader& fs, std::optional<TwoPassSource>& source, int field_count,
                  int key_field);

  // When the source is not finished and holds no current record: reads its next record, which
  // becomes current, or finds the source at its end, which finishes it. True when a record
  // was read by this call.
  bool Advance();

  const std::string& path() const { return path_; }
  bool HasCurrent() const { return has_current_; }
  // True when a current record has exactly this key (compared as single precision).
  bool CurrentHasKey(float key) const { return has_current_ && key_ == key; }
  // Field i (1 to the field count) of the current record, as read, and as a number.
  const std::u16string& Field(int i) const { return cells_[static_cast<std::size_t>(i)]; }
  float Number(int i) const;
  // The current record has been written; the next Advance reads on.
  void Release() { has_current_ = false; }

 private:
  std::optional<RecordReader> reader_;
  std::string path_;
  int field_count_;
  int key_field_;
  bool finished_;
  bool has_current_ = false;
  float key_ = 0;
  std::vector<std::u16string> cells_;
};

// The columns that a merge by key adds to the line of `key` from the current records of its
// sources, in the order of their names; a source whose current record has another key has
// none for this line.
using KeyColumns = std::function<void(float key, const std::vector<LookAheadSource>& sources,
                                      TableLineText& line)>;

// The merge by key of "L200.txt" and "L201.txt": the file `target_name` of `data_set_dir` gets
// one line per key that a record of the sources (`names`, records of `field_count` fields with
// the key in `key_field`) has, in ascending order. A line holds its number, the difference to
// the next key and the key, then what `add_columns` adds; every current record of the line's
// key is then taken. The last line shows, in place of a difference, the largest field 2 of the
// records read for that line (0 for a source that read none). When no source is present
// nothing is written and an earlier target stays.
void MergeByKey(FileSystem& fs, const std::string& data_set_dir,
                const std::vector<const char*>& names, int field_count, int key_field,
                std::string_view target_name, const KeyColumns& add_columns);

}  // namespace v4
