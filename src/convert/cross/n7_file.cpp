#include <algorithm>
#include <array>
#include <cmath>

#include "convert/cross/cross_tables.hpp"
#include "convert/merge/table_support.hpp"
#include "io/text_shape.hpp"
#include "io/text_writer.hpp"
#include "tables/code_list.hpp"

namespace v4 {
namespace {

constexpr int kSourceFields = 7;
// The table has room for ten codes; the codes after the tenth met get no column group.
constexpr std::size_t kColumnGroupCount = 10;
constexpr std::size_t kLineFieldCount = 68;

struct ColumnCode {
  std::int16_t code;
  std::u16string name;
};

std::int16_t CodeValue(std::u16string_view text) { return RoundToInteger(TextToNumber(text)); }

// Line field 8: the difference of the two depths in whole hundredths, cut toward zero (1.1 and
// 2.3 give 119), computed in single precision as the old program did; three blanks when the
// second depth is 0.
std::u16string DepthDifference(float from, float to) {
  if (to == 0) return u"   ";
  float difference = to - from;
  float hundredths = std::trunc(difference * 100.0f);
  return BareNumberText(hundredths);
}

}  // namespace

// "N7.txt" into the cross table "X7.txt": each code of "L8.txt" met in the file gets a column
// group (at most ten, in ascending code order), and each record becomes one line in which only
// the group of its own code is filled.
void ConvertN7ToX7(DataSetContext& state) {
  FileSystem& fs = state.dataSetFiles;
  std::optional<SourceFile> found = OpenSource(fs, state.DataSetFile("N7.txt"));
  if (!found) return;
  if (ReadOldPatternDir(state).empty()) return;
  // "L8.txt": the name of each code, read before anything is written; a code listed twice keeps
  // its first name.
  CodeList names =
      state.ReferenceList(state.OldPatternFile("L8.txt"),
                          {.fields = 3, .code = ListCode::kWholeNumber, .zeroIsACode = true});
  names.Load();
  const std::string source_path = found->path;
  // One pass finds the codes, the next writes the lines.
  TwoPassSource passes(std::move(*found));
  std::optional<RecordReader> source = passes.Reader(fs);

  std::vector<ColumnCode> columnCodes;
  std::u16string cells[kSourceFields + 1];
  NamingFile(source_path, [&] {
    while (source->ReadRecord(kSourceFields, cells)) {
      const std::int16_t code = CodeValue(cells[3]);
      const std::u16string* known = names.FirstMatch(code);
      if (!known || columnCodes.size() >= kColumnGroupCount) continue;
      auto same = [code](const ColumnCode& group) { return group.code == code; };
      if (std::none_of(columnCodes.begin(), columnCodes.end(), same))
        columnCodes.push_back({code, *known});
    }
  });
  source.reset();
  std::sort(columnCodes.begin(), columnCodes.end(),
            [](const ColumnCode& a, const ColumnCode& b) { return a.code < b.code; });

  TextWriter target(fs, state.DataSetFile("X7.txt"));
  RecordReader records = passes.Reader(fs);
  std::int64_t line_number = 0;
  NamingFile(source_path, [&] {
    while (records.ReadRecord(kSourceFields, cells)) {
      const std::int16_t code = CodeValue(cells[3]);
      const float from = SingleValue(cells[4]);
      const float to = SingleValue(cells[5]);
      std::array<std::u16string, kLineFieldCount + 1> field;
      field[1] = LineNumberText(++line_number);
      field[2] = cells[2];
      field[3] = u"  ";
      field[5] = FormatTwoDecimals(7, from);
      field[6] = FormatTwoDecimals(7, to);
      field[7] = u"   ";
      field[8] = DepthDifference(from, to);
      for (std::size_t p = 1; p <= columnCodes.size(); ++p) {
        if (columnCodes[p - 1].code != code) continue;
        field[7 + 2 * p] = field[8 + 2 * p] = RightJustify(NumberToText(code), 2);
        field[27 + 2 * p] = field[28 + 2 * p] = columnCodes[p - 1].name;
        field[47 + 2 * p] = cells[6];
        field[48 + 2 * p] = cells[7];
      }
      TableLineText line(field[1]);
      for (std::size_t n = 2; n <= kLineFieldCount; ++n) line.Add(field[n]);
      target.WriteLine(line.text());
    }
  });
  target.Close();
}

}  // namespace v4
