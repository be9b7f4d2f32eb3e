#include "convert/dataset/step_support.hpp"

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/numeric_text.hpp"
#include "io/text_shape.hpp"

namespace v4 {

std::u16string LineHead(std::int64_t line_number, std::u16string_view source_field_2) {
  return LineNumberText(line_number) + u"," + RightJustify(source_field_2, 7) + u",";
}

std::optional<RecordReader> OpenSideFile(ConversionState& state, std::string_view name) {
  return OpenSourceFile(state.fs, state.DataSetFile(name));
}

void ReadSideRecord(RecordReader& side, int n, FieldBuffer& fields) {
  if (!side.ReadRecord(n, fields.cells.data())) {
    ThrowDataError("the side file \"" + side.path() + "\" has fewer records than its source");
  }
}

CodeList::CodeList(ConversionState& state, std::string name, int fields)
    : state_(state), name_(std::move(name)), fields_(fields) {}

void CodeList::Load() {
  loaded_ = true;
  std::string path = state_.NewPatternFile(name_);
  std::optional<std::string> existing = FindFile(state_.fs, path);
  if (!existing) ThrowDataError("the code list \"" + path + "\" is missing");
  RecordReader reader(state_.fs, *existing);
  std::vector<std::u16string> cells(static_cast<std::size_t>(fields_) + 1);
  while (reader.ReadRecord(fields_, cells.data())) {
    double code = 0;
    try {
      code = TextToNumber(cells[1]);
    } catch (const NumberRangeError& error) {
      // Named here: the step that looks codes up would otherwise name its own source.
      throw ConversionError(std::string(error.what()) + " in the code list \"" + *existing + "\"");
    }
    std::size_t index = names_.size();
    names_.push_back(cells.back());
    first_.try_emplace(code, index);
    last_[code] = index;
  }
}

const std::u16string* CodeList::LastMatch(double code) {
  if (code == 0) return nullptr;
  if (!loaded_) Load();
  auto found = last_.find(code);
  return found == last_.end() ? nullptr : &names_[found->second];
}

const std::u16string* CodeList::FirstMatch(double code) {
  if (code == 0) return nullptr;
  if (!loaded_) Load();
  auto found = first_.find(code);
  return found == first_.end() ? nullptr : &names_[found->second];
}

std::u16string ShapeCodeColumn(std::u16string_view column) { return LeftJustify(column, 6); }

std::u16string CodeColumnNames(std::u16string_view shaped_column, CodeList& names) {
  std::u16string joined;
  for (std::size_t k = 0; k < 3; ++k) {
    std::int16_t code = RoundToInteger(TextToNumber(shaped_column.substr(2 * k, 2)));
    if (const std::u16string* name = names.LastMatch(code)) joined += *name;
  }
  return joined;
}

}  // namespace v4
