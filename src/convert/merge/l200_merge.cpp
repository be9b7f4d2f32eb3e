#include <array>
#include <cmath>

#include "convert/merge/merged_tables.hpp"
#include "convert/merge/table_support.hpp"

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
void MergeTablesByKey(DataSetContext& state) {
  MergeByKey(state.dataSetFiles, state.dataSetDir, {kSourceNames.begin(), kSourceNames.end()},
             kSourceFields, kKeyField, "L200.txt",
             [](float key, const std::vector<LookAheadSource>& sources, TableLineText& line) {
               for (const LookAheadSource& source : sources) {
                 if (source.CurrentHasKey(key)) {
                   const float a = source.Number(4);
                   const float b = source.Number(5);
                   const float c = source.Number(6);
                   line.Add(FormatTwoDecimals(9, a)).Add(FormatTwoDecimals(9, b));
                   line.Add(FormatTwoDecimals(9, Ratio(a, b))).Add(FormatTwoDecimals(9, c));
                 } else {
                   line.Add(kNoValue).Add(kNoValue).Add(kNoValue).Add(kNoValue);
                 }
               }
             });
}

}  // namespace v4
