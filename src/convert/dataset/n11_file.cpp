#include <array>
#include <cmath>

#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"
#include "io/numeric_text.hpp"
#include "io/text_shape.hpp"

namespace v4 {
namespace {

// The three levels of an N11 code (hundreds, tens, units); 0 where a level is absent.
std::array<std::int16_t, 3> LevelCodes(double v) {
  std::int16_t hundreds = RoundToInteger(std::floor(v / 100) * 100);
  double tens = std::floor((v - hundreds) / 10);
  std::int16_t with_tens = tens == 0 ? std::int16_t{0} : RoundToInteger(hundreds + 10 * tens);
  std::int16_t full = RoundToInteger(v - hundreds) % 10 == 0 ? std::int16_t{0} : RoundToInteger(v);
  return {hundreds, with_tens, full};
}

}  // namespace

// Step 3: each "N11.TXT" record with its code and the names of the code's three levels from
// "l10.txt", joined into one text.
void ConvertN11File(DataSetContext& state) {
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile("N11.TXT"));
  if (!source) return;
  TargetFile target(state.dataSetFiles, state.DataSetFile("X11.txt"));
  CodeList names = state.ReferenceList(state.NewPatternFile("l10.txt"));
  FieldBuffer f;
  while (ReadRecord(source, 4, f)) {
    std::u16string joined;
    for (std::int16_t code : LevelCodes(TextToNumber(f[3]))) {
      if (const std::u16string* name = names.LastMatch(code)) joined += *name;
    }
    std::u16string line = LineHead(target.NextLineNumber(), f[2]);
    line += ZeroFill(TrimLeft(f[3]), 3, u"000") + u"," + joined + u"," + f[4];
    target.WriteLine(line);
  }
  target.Close();
}

}  // namespace v4
