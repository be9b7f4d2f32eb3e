#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"
#include "io/text_shape.hpp"

namespace v4 {

// Step 23: two values of each "G9033.TXT" record in the wide line of "L202.txt"; the other
// eleven columns stay blank.
void ConvertG9033File(DataSetContext& state) {
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile("G9033.TXT"));
  if (!source) return;
  TargetFile target(state.dataSetFiles, state.DataSetFile("L202.txt"));
  FieldBuffer f;
  while (ReadRecord(source, 6, f)) {
    std::u16string line = LineHead(target.NextLineNumber(), f[2]);
    line += RightJustify(f[3], 7) + u"," + RightJustify(f[6], 9);
    for (int column = 5; column <= 15; ++column) line += u",         ";
    target.WriteLine(line);
  }
  target.Close();
}

}  // namespace v4
