#include <algorithm>
#include <array>

#include "convert/merge/merged_tables.hpp"
#include "convert/merge/table_support.hpp"
#include "io/file_names.hpp"
#include "io/text_shape.hpp"
#include "io/text_writer.hpp"
#include "tables/code_list.hpp"

namespace v4 {
namespace {

constexpr int kSourceFields = 8;
constexpr int kKeyField = 4;
constexpr int kFlagField = 8;
// A record carries up to 15 flags; a data set shows at most 20 entries of "L100.txt".
constexpr std::size_t kFlagCount = 15;
constexpr std::size_t kFlagColumnCount = 20;

const std::u16string kUnflagged = u"         ";  // nine blanks
const std::u16string kFlagged = u"        1";

// Source s: "N6.txt" with its item list "L9.txt", "G40.txt" with "L22.txt".
struct FlagSource {
  const char* name;
  const char* item_list;
};
constexpr std::array<FlagSource, 2> kSources = {{{"N6.txt", "L9.txt"}, {"G40.txt", "L22.txt"}}};

// The entry number each flag position of one source maps to (index 0 unused); 0 for none.
using PositionEntries = std::array<std::size_t, kFlagCount + 1>;

// Position p maps to the first entry that holds item p as a part. An empty item is a part of
// every non-empty entry; a position beyond the items of the list maps to nothing.
PositionEntries MapPositions(const std::vector<std::u16string>& items,
                             const std::vector<std::u16string>& entries) {
  PositionEntries mapped{};
  for (std::size_t p = 1; p <= items.size(); ++p) {
    const std::u16string& item = items[p - 1];
    for (std::size_t n = 1; n <= entries.size(); ++n) {
      const std::u16string& entry = entries[n - 1];
      if (!entry.empty() && entry.find(item) != std::u16string::npos) {
        mapped[p] = n;
        break;
      }
    }
  }
  return mapped;
}

// The entry numbers a record maps to, in ascending order of its set flag positions. Field 8
// without its outer blanks, padded or cut to 15 characters, is the row of flags; a position
// is set when its character is "1".
std::vector<std::size_t> MappedEntries(const std::u16string& flag_field,
                                       const PositionEntries& mapped) {
  const std::u16string flags = LeftJustify(Trim(flag_field), kFlagCount);
  std::vector<std::size_t> numbers;
  for (std::size_t p = 1; p <= kFlagCount; ++p) {
    if (flags[p - 1] == u'1' && mapped[p] != 0) numbers.push_back(mapped[p]);
  }
  return numbers;
}

bool Contains(const std::vector<std::size_t>& numbers, std::size_t n) {
  return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

// Each source as the source test found it: the file it names, open when it has bytes.
struct FoundSource {
  std::optional<std::string> existing;
  OpenedFile opened;
};
using FoundSources = std::array<FoundSource, kSources.size()>;

FoundSources FindSources(DataSetContext& state) {
  FoundSources found;
  for (std::size_t s = 0; s < kSources.size(); ++s) {
    found[s].existing = FindFile(state.fs, state.DataSetFile(kSources[s].name));
    if (found[s].existing) found[s].opened = OpenIfNotEmpty(state.fs, *found[s].existing);
  }
  return found;
}

// True when a source holds data. When none does, an empty one is deleted all the same.
bool AnySourceHasData(FileSystem& fs, const FoundSources& found) {
  bool any = false;
  for (const FoundSource& source : found) {
    if (source.opened.file) any = true;
  }
  if (!any) {
    for (const FoundSource& source : found) {
      if (source.opened.size == 0) fs.Remove(*source.existing);
    }
  }
  return any;
}

// What the flags stand for: the entries of "L100.txt" (entry n is element n - 1) and, for each
// source, the entry of each flag position by its item list. The item lists hold their items in
// field 2 of their first 15 records; a list with fewer records has fewer items.
struct FlagMeaning {
  std::vector<std::u16string> entries;
  std::array<PositionEntries, kSources.size()> mapped;
};

FlagMeaning ReadFlagMeaning(DataSetContext& state) {
  std::array<std::vector<std::u16string>, kSources.size()> items;
  for (std::size_t s = 0; s < kSources.size(); ++s) {
    items[s] = state
                   .ReferenceList(state.OldPatternFile(kSources[s].item_list),
                                  {.code = ListCode::kNone, .maxRecords = kFlagCount})
                   .Names();
  }
  FlagMeaning meaning;
  meaning.entries =
      state.ReferenceList(state.NewPatternFile("L100.txt"), {.code = ListCode::kNone}).Names();
  for (std::size_t s = 0; s < kSources.size(); ++s) {
    meaning.mapped[s] = MapPositions(items[s], meaning.entries);
  }
  return meaning;
}

// What one pass over the sources gives: each present one (an empty one is deleted and counts
// as absent), the entries that get a flag column and the keys of the lines. The columns go to
// the first 20 entry numbers met (source 1 before source 2, records in file order, positions
// ascending), in ascending order.
struct SourcePass {
  std::array<std::optional<TwoPassSource>, kSources.size()> present;
  std::vector<std::size_t> flagColumns;
  std::vector<float> keys;  // distinct, ascending
};

SourcePass PassOverSources(FileSystem& fs, FoundSources& found, const FlagMeaning& meaning) {
  SourcePass pass;
  std::vector<float> collected;
  for (std::size_t s = 0; s < kSources.size(); ++s) {
    FoundSource& source_found = found[s];
    if (source_found.opened.size == 0) fs.Remove(*source_found.existing);
    if (!source_found.opened.file) continue;
    pass.present[s].emplace(
        SourceFile{*source_found.existing, std::move(source_found.opened.file)});
    RecordReader source = pass.present[s]->Reader(fs);
    std::u16string cells[kSourceFields + 1];
    NamingFile(source.path(), [&] {
      while (source.ReadRecord(kSourceFields, cells)) {
        collected.push_back(SingleValue(cells[kKeyField]));
        for (std::size_t n : MappedEntries(cells[kFlagField], meaning.mapped[s])) {
          if (pass.flagColumns.size() < kFlagColumnCount && !Contains(pass.flagColumns, n))
            pass.flagColumns.push_back(n);
        }
      }
    });
  }
  std::sort(pass.flagColumns.begin(), pass.flagColumns.end());
  pass.keys = SortDistinct(collected);
  return pass;
}

// The line of the current record of `source`, whose flag positions stand for the entries
// `mapped` gives: fields 2 and 3 as read, the name of the code in field 3, fields 4 to 7 as
// numbers, then for every flag column the entry's number, its text and its flag, filled where
// the record flags the entry.
std::u16string FlaggedLine(std::int64_t line_number, const LookAheadSource& source,
                           const std::u16string* code_name, const PositionEntries& mapped,
                           const std::vector<std::u16string>& entries,
                           const std::vector<std::size_t>& flagColumns) {
  TableLineText line(LineNumberText(line_number));
  line.Add(source.Field(2)).Add(source.Field(3)).Add(code_name ? *code_name : u"");
  line.Add(FormatTwoDecimals(7, source.Number(4))).Add(FormatTwoDecimals(7, source.Number(5)));
  line.Add(RightJustify(NumberToText(source.Number(6)), 3));
  line.Add(RightJustify(NumberToText(source.Number(7)), 3));
  const std::vector<std::size_t> numbers = MappedEntries(source.Field(kFlagField), mapped);
  std::array<bool, kFlagColumnCount> shown{};
  for (std::size_t c = 0; c < flagColumns.size(); ++c) {
    shown[c] = Contains(numbers, flagColumns[c]);
  }
  for (std::size_t c = 0; c < kFlagColumnCount; ++c) {
    line.Add(shown[c] ? RightJustify(NumberToText(static_cast<std::int64_t>(flagColumns[c])), 2)
                      : u"");
  }
  for (std::size_t c = 0; c < kFlagColumnCount; ++c) {
    line.Add(shown[c] ? std::u16string_view(entries[flagColumns[c] - 1]) : u"");
  }
  for (std::size_t c = 0; c < kFlagColumnCount; ++c) line.Add(shown[c] ? kFlagged : kUnflagged);
  return line.text();
}

}  // namespace

// "N6.txt" and "G40.txt" merged into "X6.txt": every record is one line, the lines of both in
// ascending order of field 4; each entry of "L100.txt" that a flag of the data set stands for
// gets a column of its own.
void MergeFlaggedRecords(DataSetContext& state) {
  FileSystem& fs = state.dataSetFiles;
  // The sources are opened once: the test of their data, the pass over them and the lines all
  // read what was opened here.
  FoundSources found = FindSources(state);
  if (!AnySourceHasData(fs, found)) return;
  // Without the old pattern-data directory nothing is read, written or deleted.
  if (ReadOldPatternDir(state).empty()) return;

  const FlagMeaning meaning = ReadFlagMeaning(state);
  SourcePass pass = PassOverSources(fs, found, meaning);
  std::vector<LookAheadSource> sources;
  for (std::optional<TwoPassSource>& source : pass.present) {
    sources.emplace_back(fs, source, kSourceFields, kKeyField);
  }
  // "L23.txt", read when the first line needs it: the name of the first record of a code.
  CodeList code_names =
      state.ReferenceList(state.NewPatternFile("L23.txt"), {.fields = 4, .zeroIsACode = true});
  TextWriter target(fs, state.DataSetFile("X6.txt"));
  std::int64_t line_number = 0;
  for (float key : pass.keys) {
    for (std::size_t s = 0; s < sources.size(); ++s) {
      LookAheadSource& source = sources[s];
      source.Advance();
      if (!source.CurrentHasKey(key)) continue;
      const double code = NamingFile(source.path(), [&] { return TextToNumber(source.Field(3)); });
      const std::u16string* code_name = code_names.FirstMatch(code);
      target.WriteLine(FlaggedLine(++line_number, source, code_name, meaning.mapped[s],
                                   meaning.entries, pass.flagColumns));
      source.Release();
    }
  }
  target.Close();
}

}  // namespace v4
