#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"

namespace v4 {

// Step 4: the two code columns of each "N3.TXT" record with the names of their codes from
// "L4.txt", and the third field of the matching "N3_1.txt" record as the last field.
void ConvertN3File(DataSetContext& state) {
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile("N3.TXT"));
  if (!source) return;
  TargetFile target(state.dataSetFiles, state.DataSetFile("X3.txt"));
  std::optional<RecordReader> side = OpenSideFile(state, "N3_1.txt");
  CodeList names = state.ReferenceList(state.NewPatternFile("L4.txt"));
  FieldBuffer f;
  FieldBuffer side_fields;
  while (ReadRecord(source, 4, f)) {
    std::u16string extra;
    if (side) {
      ReadSideRecord(*side, 3, side_fields);
      extra = side_fields[3];
    }
    f[3] = ShapeCodeColumn(f[3]);
    f[4] = ShapeCodeColumn(f[4]);
    std::u16string line = LineHead(target.NextLineNumber(), f[2]);
    line += f[3] + u"," + CodeColumnNames(f[3], names) + u",";
    line += f[4] + u"," + CodeColumnNames(f[4], names) + u"," + extra;
    target.WriteLine(line);
  }
  target.Close();
}

}  // namespace v4
