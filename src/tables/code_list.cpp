#include "tables/code_list.hpp"

#include <optional>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"

namespace v4 {

std::string ExistingCodeList(FileSystem& fs, const std::string& path) {
  std::optional<std::string> existing = FindFile(fs, path);
  if (!existing) ThrowDataError(Tr("the code list \"{1}\" is missing", {path}));
  return *existing;
}

CodeList::CodeList(FileSystem& fs, std::string path, CodeListLayout layout)
    : fs_(fs), path_(std::move(path)), layout_(layout) {}

void CodeList::Load() {
  if (loaded_) return;
  loaded_ = true;
  const std::string existing = ExistingCodeList(fs_, path_);
  RecordReader reader(fs_, existing);
  std::vector<std::u16string> cells(static_cast<std::size_t>(layout_.fields) + 1);
  while (names_.size() < layout_.maxRecords && reader.ReadRecord(layout_.fields, cells.data())) {
    const std::size_t index = names_.size();
    names_.push_back(cells[static_cast<std::size_t>(layout_.nameField)]);
    if (layout_.code == ListCode::kNone) continue;
    double code = 0;
    try {
      code = TextToNumber(cells[1]);
      if (layout_.code == ListCode::kWholeNumber) code = RoundToInteger(code);
    } catch (const NumberRangeError& error) {
      // Named here: the step that looks codes up would otherwise name its own source.
      throw ConversionError(Tr("{1} in the code list \"{2}\"", {error.what(), existing}));
    }
    first_.try_emplace(code, index);
    last_[code] = index;
  }
}

const std::u16string* CodeList::Match(double code,
                                      const std::unordered_map<double, std::size_t>& index) {
  if (code == 0 && !layout_.zeroIsACode) return nullptr;
  Load();
  auto found = index.find(code);
  return found == index.end() ? nullptr : &names_[found->second];
}

const std::u16string* CodeList::FirstMatch(double code) { return Match(code, first_); }

const std::u16string* CodeList::LastMatch(double code) { return Match(code, last_); }

const std::vector<std::u16string>& CodeList::Names() {
  Load();
  return names_;
}

}  // namespace v4
