#include <algorithm>
#include <array>

#include "convert/cross/cross_tables.hpp"
#include "convert/merge/table_support.hpp"
#include "io/text_writer.hpp"

namespace v4 {
namespace {

constexpr int kSourceFields = 6;
constexpr int kKeyField = 3;

const std::u16string kNoValue = u"         ";  // nine blanks

}  // namespace

// "G9051.txt" and "G90511.txt" merged into "L201.txt": one line per key of either, in
// ascending order, with the difference to the next key and field 6 of each file's record of
// that key in a column of its own.
void ConvertG9051ToL201(ConversionState& state) {
  FileSystem& fs = state.fs;
  // Source 1 fills line field 6, source 2 line field 4.
  std::vector<float> collected;
  const std::vector<std::optional<std::string>> present = CollectSourceKeys(
      fs, state.dataSetDir, {"G9051.txt", "G90511.txt"}, kSourceFields, kKeyField, collected);
  if (!present[0] && !present[1]) return;

  const std::vector<float> mergedKeys = SortDistinct(collected);
  // The difference to the next key; 0 for the last key, whose line shows another value.
  std::vector<float> keyGaps(mergedKeys.size(), 0.0f);
  for (std::size_t i = 0; i + 1 < mergedKeys.size(); ++i) {
    keyGaps[i] = mergedKeys[i + 1] - mergedKeys[i];
  }
  LookAheadSource series(fs, present[0], kSourceFields, kKeyField);
  LookAheadSource second_series(fs, present[1], kSourceFields, kKeyField);
  TextWriter target(fs, state.DataSetFile("L201.txt"));

  for (std::size_t i = 0; i < mergedKeys.size(); ++i) {
    const float key = mergedKeys[i];
    // Field 2 of the last line is the larger field 2 of the records read for it; a source that
    // read nothing for the line counts 0.
    const float line_value = series.Advance() ? series.Number(2) : 0.0f;
    const float second_line_value = second_series.Advance() ? second_series.Number(2) : 0.0f;

    std::u16string field_6 = kNoValue;
    if (series.CurrentHasKey(key)) {
      field_6 = FormatTwoDecimals(9, series.Number(6));
      series.Release();
    }
    std::u16string field_4 = kNoValue;
    if (second_series.CurrentHasKey(key)) {
      field_4 = FormatTwoDecimals(9, second_series.Number(6));
      second_series.Release();
    }
    const bool last = i + 1 == mergedKeys.size();
    const float gap = last ? std::max(line_value, second_line_value) : keyGaps[i];

    TableLineText line(LineNumberText(static_cast<std::int64_t>(i) + 1));
    line.Add(FormatTwoDecimals(7, gap)).Add(FormatTwoDecimals(7, key));
    line.Add(field_4).Add(kNoValue).Add(field_6);
    for (int field = 7; field <= 15; ++field) line.Add(kNoValue);
    target.WriteLine(line.text());
  }
  target.Close();
}

}  // namespace v4
