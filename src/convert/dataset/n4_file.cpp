#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"
#include "io/numeric_text.hpp"
#include "io/text_shape.hpp"

namespace v4 {

// Step 2: the old KONNYU code of every "N4.TXT" record becomes the code the new KONNYU
// dictionary gives the same name.
void ConvertN4File(DataSetContext& state) {
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile("N4.TXT"));
  if (!source) return;
  TargetFile target(state.dataSetFiles, state.DataSetFile("X4.txt"));
  const SoilDictionaries& d = *state.dictionaries;
  FieldBuffer f;
  while (ReadRecord(source, 4, f)) {
    const std::u16string name = d.oldKonnyuTable.NameFor(TextToNumber(f[4]));
    std::u16string code = u"0000";
    // A record without an old name looks nothing up: the old program matched the empty name
    // against a new entry with an empty name and wrote that entry's code.
    if (!name.empty()) {
      if (const DictionaryEntry* entry = d.newKonnyuTable.FindName(name)) {
        code = FourDigitCode(entry->code);
      }
    }
    target.WriteLine(LineHead(target.NextLineNumber(), f[2]) + u"       ," + code + u"," + name);
  }
  target.Close();
}

}  // namespace v4
