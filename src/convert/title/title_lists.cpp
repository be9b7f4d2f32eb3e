#include "convert/title/title_lists.hpp"

#include <cstdint>
#include <memory>
#include <vector>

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

// The records of a title list as both lookups read them: a code and a name each, in file
// order. The lookups go through them as they went through the file, so a code that is no
// usable number fails at the same record as when the list was read record by record.
struct TitleListRecord {
  std::u16string code;
  std::u16string name;
};
using TitleListRecords = std::vector<TitleListRecord>;

// The records of the list at `existing` (an already resolved path), held by the run's
// reference files while the list stays unchanged.
std::shared_ptr<const TitleListRecords> ListRecords(ConversionState& state,
                                                    const std::string& existing) {
  return state.references->Kept<TitleListRecords>(state.fs, existing, "title list", [&] {
    TitleListRecords records;
    RecordReader list(state.fs, existing);
    std::u16string cells[3];
    while (list.ReadRecord(2, cells)) records.push_back({cells[1], cells[2]});
    return records;
  });
}

}  // namespace

NameOfCode FindNameOfCode(ConversionState& state, std::string_view list_name,
                          std::u16string_view code, const std::string& code_source) {
  NameOfCode result;
  const std::string path = state.NewPatternFile(list_name);
  // The old program opened the list as a source file, which deletes an empty one; but the
  // writer needs every list afterwards and gives an empty one its first record. An empty list
  // is therefore kept here and simply has no record.
  // The list is found in its folder's kept listing and read through the kept records, which an
  // empty list gives none of: no examining of the file for each lookup.
  std::optional<std::string> existing = FindFile(state.fs, path);
  if (!existing) {
    result.listAbsent = true;
    return result;
  }
  const std::shared_ptr<const TitleListRecords> records = ListRecords(state, *existing);
  const double wanted = NamingFile(code_source, [&] { return TextToNumber(code); });
  for (const TitleListRecord& record : *records) {
    double value = NamingFile(*existing, [&] { return TextToNumber(record.code); });
    if (value == wanted) {
      result.name = record.name;
      break;
    }
  }
  return result;
}

void RequireCodeList(ConversionState& state, std::string_view list_name) {
  AsRunWide([&] { ExistingCodeList(state.fs, state.NewPatternFile(list_name)); });
}

namespace {

std::u16string ExtendingCodeOfName(ConversionState& state, std::string_view list_name,
                                   std::u16string_view name, ListNameForm form,
                                   std::u16string_view default_code) {
  const std::string path = ExistingCodeList(state.fs, state.NewPatternFile(list_name));
  const std::u16string wanted = Trim(name);
  // The largest code seen starts at 0, so that the first record of an empty list gets code 1.
  std::int16_t largest = 0;
  std::u16string found;
  bool matched = false;
  const std::shared_ptr<const TitleListRecords> records = ListRecords(state, path);
  for (const TitleListRecord& record : *records) {
    NamingFile(path, [&] {
      double value = TextToNumber(record.code);
      if (value > largest) largest = RoundToInteger(value);
    });
    bool equal =
        form == ListNameForm::kTrimmed ? Trim(record.name) == wanted : record.name == wanted;
    if (equal) {
      found = record.code;
      matched = true;
      break;
    }
  }
  if (!matched && largest < kLastNewCode && !IsBlankText(wanted)) {
    found = BareNumberText(static_cast<std::int16_t>(largest + 1));
    if (state.beforeListExtended) state.beforeListExtended();
    AppendLineToSharedFile(state.sharedFiles, path, NewRecordBytes(found, wanted, path), 2);
    // The list's stamp tells the change too; the held records are given up all the same, so
    // the next lookup reads the list with its new record whatever the file system tells.
    state.references->Forget(path);
  }
  return found.empty() ? std::u16string(default_code) : found;
}

}  // namespace

std::u16string CodeOfName(ConversionState& state, std::string_view list_name,
                          std::u16string_view name, ListNameForm form,
                          std::u16string_view default_code) {
  // The lists the title sheets extend are shared by every data set: a failure with one of
  // them is none of the data set's own.
  return AsRunWide([&] { return ExtendingCodeOfName(state, list_name, name, form, default_code); });
}

}  // namespace v4
