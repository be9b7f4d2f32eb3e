#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"
#include "io/text_shape.hpp"

namespace v4 {

// Step 14: the three values of each "G41.TXT" record, the two of the matching "G41B.txt"
// record and the four of the matching "G41A.txt" record, each in three characters.
void ConvertG41File(DataSetContext& state) {
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile("G41.TXT"));
  if (!source) return;
  TargetFile target(state.dataSetFiles, state.DataSetFile("R41.txt"));
  std::optional<RecordReader> side_a = OpenSideFile(state, "G41A.txt");
  std::optional<RecordReader> side_b = OpenSideFile(state, "G41B.txt");
  FieldBuffer f;
  FieldBuffer side_fields;
  while (ReadRecord(source, 5, f)) {
    if (side_a) ReadSideRecord(*side_a, 6, side_fields);
    for (int i = 0; i < 4; ++i) f[8 + i] = side_a ? side_fields[3 + i] : u"";
    if (side_b) ReadSideRecord(*side_b, 4, side_fields);
    for (int i = 0; i < 2; ++i) f[6 + i] = side_b ? side_fields[3 + i] : u"";
    std::u16string line = LineHead(target.NextLineNumber(), f[2]);
    for (int i = 3; i <= 11; ++i) {
      if (i > 3) line += u",";
      line += RightJustify(f[i], 3);
    }
    target.WriteLine(line);
  }
  target.Close();
}

}  // namespace v4
