#include <cmath>

#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"
#include "io/file_names.hpp"
#include "io/numeric_text.hpp"
#include "io/text_shape.hpp"

namespace v4 {
namespace {

// The value of a record scaled to 30: 30 / b * a, truncated toward zero, in double precision
// and in this order (so a = b = 13 gives 29, as the old program wrote it); a itself when b is 0.
double ScaledValue(double a, double b) {
  if (b == 0) return a;
  return std::trunc(30 / b * a);
}

std::u16string Column(std::u16string_view field) { return RightJustify(TrimRight(field), 3); }

// A header file that is absent or empty is not copied (and, unlike a source, not deleted).
void CopyHeaderFile(DataSetContext& state, std::string_view from, std::string_view to) {
  std::optional<std::string> existing = FindFile(state.fs, state.DataSetFile(from));
  if (!existing) return;
  OpenedFile header = OpenIfNotEmpty(state.fs, *existing);
  if (!header.file) return;
  CopyFile(state.dataSetFiles, *header.file, state.DataSetFile(to));
}

}  // namespace

// Step 7: each "N5.TXT" record in three-character columns with the value scaled to 30 added,
// then the two header files copied.
void ConvertN5File(DataSetContext& state) {
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile("N5.TXT"));
  if (!source) return;
  TargetFile target(state.dataSetFiles, state.DataSetFile("X5.txt"));
  FieldBuffer f;
  while (ReadRecord(source, 10, f)) {
    double scaled = ScaledValue(TextToNumber(f[3]), TextToNumber(f[4]));
    std::u16string line = LineHead(target.NextLineNumber(), f[2]);
    line += Column(f[3]) + u"," + RightJustify(NumberToText(scaled), 3) + u"," + Column(f[4]);
    for (int i = 5; i <= 10; ++i) {
      line += u',';
      line += Column(f[i]);
    }
    target.WriteLine(line);
  }
  source.reset();
  target.Close();
  CopyHeaderFile(state, "N5.hed", "X5.hed");
  CopyHeaderFile(state, "N5.hd2", "X5.hd2");
}

}  // namespace v4
