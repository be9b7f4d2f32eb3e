#include "convert/title/title_lists.hpp"

#include <cstdint>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"
#include "io/text_shape.hpp"

namespace v4 {
namespace {

constexpr int kListSlot = 0;
constexpr std::int16_t kLastNewCode = 99;

// The list file as it exists; a missing list is a failure of the run.
std::string ExistingList(ConversionState& state, std::string_view list_name) {
  std::string path = state.NewPatternFile(list_name);
  std::optional<std::string> existing = FindFile(state.fs, path);
  if (!existing) ThrowDataError("the code list \"" + path + "\" is missing");
  return *existing;
}

// The record appended for a new name. A name holding a comma is written between double quotes,
// so that it reads back as one field.
std::string NewRecordBytes(std::u16string_view code, std::u16string_view name) {
  std::u16string line(code);
  line += u',';
  if (name.find(u',') != std::u16string_view::npos) {
    line += u'"';
    line += name;
    line += u'"';
  } else {
    line += name;
  }
  line += u"\r\n";
  return EncodeCp932(line);
}

}  // namespace

NameOfCode FindNameOfCode(ConversionState& state, std::string_view list_name,
                          std::u16string_view code, const std::string& code_source) {
  NameOfCode result;
  const std::string path = state.NewPatternFile(list_name);
  // The old program opened the list as a source file, which deletes an empty one; but the
  // writer needs every list afterwards and gives an empty one its first record. An empty list
  // is therefore kept here and simply has no record.
  std::int64_t size = FileSizeOf(state.fs, path);
  if (size < 0) {
    result.listAbsent = true;
    return result;
  }
  if (size == 0) return result;
  std::optional<RecordReader> list = OpenSourceFile(state.fs, path);
  if (!list) {
    result.listAbsent = true;
    return result;
  }
  const double wanted = NamingFile(code_source, [&] { return TextToNumber(code); });
  FieldBuffer& f = state.fieldBuffer;
  while (ReadRecord(list, 2, kListSlot, f, state.recordPositions)) {
    double value = NamingFile(list->path(), [&] { return TextToNumber(f[1]); });
    if (value == wanted) {
      result.name = f[2];
      break;
    }
  }
  return result;
}

void RequireCodeList(ConversionState& state, std::string_view list_name) {
  ExistingList(state, list_name);
}

std::u16string CodeOfName(ConversionState& state, std::string_view list_name,
                          std::u16string_view name, ListNameForm form,
                          std::u16string_view default_code) {
  const std::string path = ExistingList(state, list_name);
  const std::u16string wanted = Trim(name);
  // The largest code seen starts at 0, so that the first record of an empty list gets code 1.
  std::int16_t largest = 0;
  std::u16string found;
  bool matched = false;
  {
    RecordReader list(state.fs, path);
    std::u16string cells[3];
    while (list.ReadRecord(2, cells)) {
      NamingFile(path, [&] {
        double value = TextToNumber(cells[1]);
        if (value > largest) largest = RoundToInteger(value);
      });
      const std::u16string& record_name = cells[2];
      bool equal =
          form == ListNameForm::kTrimmed ? Trim(record_name) == wanted : record_name == wanted;
      if (equal) {
        found = cells[1];
        matched = true;
        break;
      }
    }
  }
  if (!matched && largest < kLastNewCode && !IsBlankText(wanted)) {
    found = NumberToText(static_cast<std::int16_t>(largest + 1)).substr(1);
    AppendLineToSharedFile(state.fs, path, NewRecordBytes(found, wanted), 2);
  }
  return found.empty() ? std::u16string(default_code) : found;
}

}  // namespace v4
