#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"

namespace v4 {

// Step 17: the one code column of each "N13.TXT" record with the names of its codes from
// "L4.txt".
void ConvertN13File(DataSetContext& state) {
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile("N13.TXT"));
  if (!source) return;
  TargetFile target(state.dataSetFiles, state.DataSetFile("R13.txt"));
  CodeList names = state.ReferenceList(state.NewPatternFile("L4.txt"));
  FieldBuffer f;
  while (ReadRecord(source, 3, f)) {
    f[3] = ShapeCodeColumn(f[3]);
    std::u16string line = LineHead(target.NextLineNumber(), f[2]);
    line += f[3] + u"," + CodeColumnNames(f[3], names);
    target.WriteLine(line);
  }
  target.Close();
}

}  // namespace v4
