#include <algorithm>
#include <array>
#include <cmath>

#include "convert/merge/merged_tables.hpp"
#include "convert/merge/table_support.hpp"
#include "io/text_writer.hpp"

namespace v4 {
namespace {

// Each old test table fills four columns of "L200.txt", in this order.
constexpr std::array<const char*, 3> kSourceNames = {"G9053.txt", "G9054.txt", "G9055.txt"};
constexpr int kSourceFields = 6;
constexpr int kKeyField = 3;

const std::u16string kNoValue = u"         ";  // nine blanks

// a / b in whole hundredths, cut toward zero; 0 when b is 0. Every operation is rounded to
// single precision, as the old program computed it, so 0.29 / 1 gives 0.29 and not 0.28.
float Ratio(float a, float b) {
  if (b == 0) return 0;
  float quotient = a / b;
  float hundredths = std::trunc(quotient * 100.0f);
  return hundredths / 100.0f;
}

}  // namespace

// The three old test tables merged into "L200.txt": one line per key that any of them has, in
// ascending order, with the difference to the next key and four columns per table.
void MergeTablesByKey(ConversionState& state) {
  FileSystem& fs = state.fs;
  std::vector<float> collected;
  const std::vector<std::optional<std::string>> present =
      CollectSourceKeys(fs, state.dataSetDir, {kSourceNames.begin(), kSourceNames.end()},
                        kSourceFields, kKeyField, collected);
  if (!present[0] && !present[1] && !present[2]) return;

  const std::vector<float> keys = SortDistinct(collected);
  std::vector<LookAheadSource> sources;
  for (const std::optional<std::string>& path : present) {
    sources.emplace_back(fs, path, kSourceFields, kKeyField);
  }
  TextWriter target(fs, state.DataSetFile("L200.txt"));

  for (std::size_t i = 0; i < keys.size(); ++i) {
    const float key = keys[i];
    // Field 2 of the last line is the largest field 2 of the records read for it; a source
    // that read nothing for the line counts 0.
    float largest_round_value = 0;
    for (std::size_t s = 0; s < sources.size(); ++s) {
      float round_value = sources[s].Advance() ? sources[s].Number(2) : 0.0f;
      largest_round_value = s == 0 ? round_value : std::max(largest_round_value, round_value);
    }
    const bool last = i + 1 == keys.size();
    const float step = last ? largest_round_value : keys[i + 1] - key;
    TableLineText line(LineNumberText(static_cast<std::int64_t>(i) + 1));
    line.Add(FormatTwoDecimals(7, step)).Add(FormatTwoDecimals(7, key));
    for (LookAheadSource& source : sources) {
      if (source.CurrentHasKey(key)) {
        const float a = source.Number(4);
        const float b = source.Number(5);
        const float c = source.Number(6);
        line.Add(FormatTwoDecimals(9, a)).Add(FormatTwoDecimals(9, b));
        line.Add(FormatTwoDecimals(9, Ratio(a, b))).Add(FormatTwoDecimals(9, c));
        source.Release();
      } else {
        line.Add(kNoValue).Add(kNoValue).Add(kNoValue).Add(kNoValue);
      }
    }
    target.WriteLine(line.text());
  }
  target.Close();
}

}  // namespace v4
