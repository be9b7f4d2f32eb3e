/*
 * Reads a code list into names plus two indexes from code to record, and answers lookups from
 * them. FirstMatch and LastMatch go through Match, which calls Load and then searches the index
 * asked for. Load resolves the path and takes the content from the cache or from ReadCodeList.
 */
#include "tables/code_list.hpp"

#include <optional>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"

namespace v4 {

std::string ExistingCodeList(FileReader& fs, const std::string& path) {
  std::optional<std::string> existing = FindFile(fs, path);
  if (!existing) ThrowDataError(Tr("the code list \"{1}\" is missing", {path}));
  return *existing;
}

CodeListContent ReadCodeList(FileReader& fs, const std::string& existing,
                             const CodeListLayout& layout) {
  CodeListContent content;
  RecordReader reader(fs, existing);
  // Fields count from 1, so the extra cell lets field n sit at cells[n].
  std::vector<std::u16string> cells(static_cast<std::size_t>(layout.fields) + 1);
  // The limit is tested first, so no record is consumed beyond it.
  while (content.names.size() < layout.maxRecords &&
         reader.ReadRecord(layout.fields, cells.data())) {
    const std::size_t index = content.names.size();
    content.names.push_back(cells[static_cast<std::size_t>(layout.nameField)]);
    // With kNone field 1 is never converted, so text there cannot fail the read and both indexes
    // stay empty.
    if (layout.code == ListCode::kNone) continue;
    double code = 0;
    try {
      code = TextToNumber(cells[1]);
      if (layout.code == ListCode::kWholeNumber) code = RoundToInteger(code);
    } catch (const NumberRangeError& error) {
      // Named here: the step that looks codes up would otherwise name its own source.
      throw ConversionError(Tr("{1} in the code list \"{2}\"", {error.what(), existing}));
    }
    // Codes 5, 7, 5 give first[5] = 0 and last[5] = 2: try_emplace keeps the earliest index, the
    // assignment below the latest. Rounding came before, so codes that round alike share a key.
    content.first.try_emplace(code, index);
    content.last[code] = index;
  }
  return content;
}

CodeList::CodeList(FileReader& fs, std::string path, CodeListLayout layout, CodeListCache* cache)
    : fs_(fs), path_(std::move(path)), layout_(layout), cache_(cache) {}

void CodeList::Load() {
  // A load that throws leaves content_ empty, so the next call tries again.
  if (content_) return;
  const std::string existing = ExistingCodeList(fs_, path_);
  content_ = cache_ ? cache_->Content(fs_, existing, layout_)
                    : std::make_shared<const CodeListContent>(ReadCodeList(fs_, existing, layout_));
}

const std::u16string* CodeList::Match(double code, bool first) {
  // Tested before Load, so a lookup of 0 does not fail on an absent list.
  if (code == 0 && !layout_.zeroIsACode) return nullptr;
  Load();
  const std::unordered_map<double, std::size_t>& index = first ? content_->first : content_->last;
  auto found = index.find(code);
  // The pointer leads into content_, which stays unchanged once loaded, so it holds while this
  // CodeList lives.
  return found == index.end() ? nullptr : &content_->names[found->second];
}

const std::u16string* CodeList::FirstMatch(double code) { return Match(code, true); }

const std::u16string* CodeList::LastMatch(double code) { return Match(code, false); }

const std::vector<std::u16string>& CodeList::Names() {
  Load();
  return content_->names;
}

}  // namespace v4
