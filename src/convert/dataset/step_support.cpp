/*
 * Shared pieces of the record conversions: the head of a line, a side file read in step with its
 * source, and code columns turned into names. CodeColumnNames relies on a column that
 * ShapeCodeColumn has already padded or cut.
 */
#include "convert/dataset/step_support.hpp"

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/numeric_text.hpp"
#include "io/text_shape.hpp"

namespace v4 {

std::u16string LineHead(std::int64_t line_number, std::u16string_view source_field_2) {
  return LineNumberText(line_number) + u"," + RightJustify(source_field_2, 7) + u",";
}

std::optional<RecordReader> OpenSideFile(DataSetContext& state, std::string_view name) {
  return OpenSourceFile(state.dataSetFiles, state.DataSetFile(name));
}

void ReadSideRecord(RecordReader& side, int n, FieldBuffer& fields) {
  if (!side.ReadRecord(n, fields.cells.data())) {
    ThrowDataError(Tr("the side file \"{1}\" has fewer records than its source", {side.path()}));
  }
}

std::u16string ShapeCodeColumn(std::u16string_view column) { return LeftJustify(column, 6); }

std::u16string CodeColumnNames(std::u16string_view shaped_column, CodeList& names) {
  std::u16string joined;
  for (std::size_t k = 0; k < 3; ++k) {
    // Each pass takes the next two characters, so "010203" yields the codes 1, 2 and 3. With fewer
    // than four characters in the column, substr would throw on the last pass.
    std::int16_t code = RoundToInteger(TextToNumber(shaped_column.substr(2 * k, 2)));
    if (const std::u16string* name = names.LastMatch(code)) joined += *name;
  }
  return joined;
}

}  // namespace v4
