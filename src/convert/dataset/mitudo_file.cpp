#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"

namespace v4 {

// Step 15: the two values of each "MITUDO.TXT" record, followed by two blank columns.
void ConvertMitudoFile(DataSetContext& state) {
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile("MITUDO.TXT"));
  if (!source) return;
  TargetFile target(state.dataSetFiles, state.DataSetFile("X14.txt"));
  FieldBuffer f;
  while (ReadRecord(source, 4, f)) {
    std::u16string line = LineHead(target.NextLineNumber(), f[2]);
    line += f[3] + u"," + f[4] + u",   ,           ";
    target.WriteLine(line);
  }
  target.Close();
}

}  // namespace v4
