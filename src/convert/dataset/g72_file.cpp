#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"
#include "io/numeric_text.hpp"
#include "io/text_shape.hpp"

namespace v4 {

// Step 16: each "G72.TXT" record with its codes zero-filled and the name of its second code
// from "L18b.txt" in three bytes. The column for the first code's name stays empty, as the
// old program wrote it, so "L18.txt" is not read.
void ConvertG72File(DataSetContext& state) {
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile("G72.TXT"));
  if (!source) return;
  TargetFile target(state.dataSetFiles, state.DataSetFile("R72.txt"));
  CodeList second_names = state.ReferenceList(state.NewPatternFile("L18b.txt"));
  FieldBuffer f;
  while (ReadRecord(source, 6, f)) {
    const std::u16string* name = second_names.FirstMatch(TextToNumber(f[5]));
    std::u16string line = LineHead(target.NextLineNumber(), f[2]);
    line += RightJustify(TrimLeft(f[3]), 3) + u"," + ZeroFill(TrimLeft(f[4]), 3, u"00") + u",,";
    line += ZeroFill(TrimLeft(f[5]), 3, u"00") + u",";
    line += LeftJustifyBytes(name ? *name : u"", 3) + u"," + f[6];
    target.WriteLine(line);
  }
  target.Close();
}

}  // namespace v4
