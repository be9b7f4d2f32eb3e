#include "convert/cross/cross_tables.hpp"
#include "convert/merge/table_support.hpp"

namespace v4 {
namespace {

constexpr int kSourceFields = 6;
constexpr int kKeyField = 3;

const std::u16string kNoValue = u"         ";  // nine blanks

// Field 6 of the source's current record when it has the key, else no value.
std::u16string ValueColumn(const LookAheadSource& source, float key) {
  return source.CurrentHasKey(key) ? FormatTwoDecimals(9, source.Number(6)) : kNoValue;
}

}  // namespace

// "G9051.txt" and "G90511.txt" merged into "L201.txt": one line per key of either, in
// ascending order, with the difference to the next key and field 6 of each file's record of
// that key in a column of its own.
void ConvertG9051ToL201(DataSetContext& state) {
  MergeByKey(state.dataSetFiles, state.dataSetDir, {"G9051.txt", "G90511.txt"}, kSourceFields,
             kKeyField, "L201.txt",
             [](float key, const std::vector<LookAheadSource>& sources, TableLineText& line) {
               // Source 1 fills line field 6, source 2 line field 4.
               const std::u16string field_6 = ValueColumn(sources[0], key);
               const std::u16string field_4 = ValueColumn(sources[1], key);
               line.Add(field_4).Add(kNoValue).Add(field_6);
               for (int field = 7; field <= 15; ++field) line.Add(kNoValue);
             });
}

}  // namespace v4
