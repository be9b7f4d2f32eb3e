#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"
#include "io/errors.hpp"
#include "io/numeric_text.hpp"
#include "pattern/layer_pattern.hpp"
#include "pattern/shared_copies.hpp"

namespace v4 {

namespace {

void ConvertLayers(ConversionState& state, std::optional<RecordReader>& source,
                   TargetFile& target) {
  const SoilDictionaries& d = *state.dictionaries;
  FieldBuffer f;
  while (ReadRecord(source, 8, f)) {
    double codes[9] = {};
    for (int i = 3; i <= 8; ++i) codes[i] = TextToNumber(f[i]);
    // The test looks at the codes only, not at whether the dictionaries hold them.
    const std::int16_t alternating = (codes[6] != 0 || codes[7] != 0 || codes[8] != 0) ? 1 : 0;
    ComponentPatterns patterns{};
    std::u16string soil_names[2];
    for (int soil = 0; soil <= alternating; ++soil) {
      const double majiri = codes[3 + 3 * soil];
      const double shitu = codes[4 + 3 * soil];
      const double kishitu = codes[5 + 3 * soil];
      const auto s = static_cast<std::size_t>(soil);
      soil_names[s] = d.oldMajiriTable.NameFor(majiri) + d.oldShituTable.NameFor(shitu) +
                      d.oldKishituTable.NameFor(kishitu);
      patterns[1][s] = d.oldShituTable.PatternFor(shitu);
      patterns[2][s] = d.oldKishituTable.PatternFor(kishitu);
      patterns[3][s] = d.oldMajiriTable.PatternFor(majiri);
    }
    std::u16string layer_name = soil_names[0];
    if (alternating == 1) layer_name += u"と" + soil_names[1] + u"の互層";
    const std::u16string layer_code = ConvertLayerPattern(state, layer_name, alternating, patterns);
    target.WriteLine(LineHead(target.NextLineNumber(), f[2]) + layer_code + u"," + layer_name);
  }
}

}  // namespace

// Step 1: every layer record of "N1A.TXT" names its one or two soils by codes of the old
// MAJIRI, SHITU and KISHITU dictionaries. The line of "X1.txt" spells the layer's name out and
// carries its code in the new soil-name dictionary, which registers a name it lacks.
void ConvertN1AFile(ConversionState& state, const std::string& target_path) {
  TargetFile target(state.dataSetFiles, target_path);
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile("N1A.TXT"));
  AsRunWide([&] { CheckSharedCopies(state); });
  // The names the layers register are written as one change of the shared files, when the last
  // layer is done; a failure before that writes what was registered up to then.
  SharedChangeCollection registrations(state);
  try {
    ConvertLayers(state, source, target);
  } catch (...) {
    registrations.WriteAfterFailure();
    throw;
  }
  registrations.Write();
  target.Close();
}

}  // namespace v4
