#include "convert/title/title_lists.hpp"

#include <cstdint>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"
#include "io/text_shape.hpp"
#include "tables/code_list.hpp"

namespace v4 {
namespace {

constexpr std::int16_t kLastNewCode = 99;

// The record appended to the list at `path` for a new name, written so that it reads back as
// the name (a name with a comma between double quotes).
std::string NewRecordBytes(std::u16string_view code, std::u16string_view name,
                           const std::string& path) {
  return EncodeCp932(std::u16string(code) + u"," + FieldToWrite(name, path) + u"\r\n");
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
  FieldBuffer f;
  while (ReadRecord(list, 2, f)) {
    double value = NamingFile(list->path(), [&] { return TextToNumber(f[1]); });
    if (value == wanted) {
      result.name = f[2];
      break;
    }
  }
  return result;
}

void RequireCodeList(ConversionState& state, std::string_view list_name) {
  ExistingCodeList(state.fs, state.NewPatternFile(list_name));
}

std::u16string CodeOfName(ConversionState& state, std::string_view list_name,
                          std::u16string_view name, ListNameForm form,
                          std::u16string_view default_code) {
  const std::string path = ExistingCodeList(state.fs, state.NewPatternFile(list_name));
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
    found = BareNumberText(static_cast<std::int16_t>(largest + 1));
    AppendLineToSharedFile(state.fs, path, NewRecordBytes(found, wanted, path), 2);
  }
  return found.empty() ? std::u16string(default_code) : found;
}

}  // namespace v4
