#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/record_reader.hpp"
#include "io/text_writer.hpp"
#include "state/conversion_state.hpp"
#include "tables/code_list.hpp"

namespace v4 {

// The two fields every line of a record conversion begins with, commas included: the line
// number right-justified in 3 (from 1000 on only its last three digits remain) and source
// field 2 as read, right-justified in 7.
std::u16string LineHead(std::int64_t line_number, std::u16string_view source_field_2);

// A target of a record conversion with its line counter.
class TargetFile {
 public:
  TargetFile(FileSystem& fs, const std::string& path) : writer_(fs, path) {}
  // Raises the line counter and gives the new line's number.
  std::int64_t NextLineNumber() { return ++lines_; }
  void WriteLine(std::u16string_view line) { writer_.WriteLine(line); }
  void Close() { writer_.Close(); }

 private:
  TextWriter writer_;
  std::int64_t lines_ = 0;
};

// A side file read in step with its source: present when it exists and is not empty. An empty
// one is deleted and counts as absent. A side file with fewer records than its source is a
// failure of the run.
std::optional<RecordReader> OpenSideFile(DataSetContext& state, std::string_view name);
void ReadSideRecord(RecordReader& side, int n, FieldBuffer& fields);

// A code column of "N3.TXT" and "N13.TXT": six characters holding three two-character codes.
// The column text made exactly six characters wide (blanks behind, a longer one cut).
std::u16string ShapeCodeColumn(std::u16string_view column);
// The names of the three codes of a shaped column, joined without separators; a code of 0 or
// one the list lacks adds nothing.
std::u16string CodeColumnNames(std::u16string_view shaped_column, CodeList& names);

}  // namespace v4
