#include <array>

#include "convert/dataset/dataset_steps.hpp"
#include "convert/dataset/step_support.hpp"
#include "io/numeric_text.hpp"
#include "io/text_shape.hpp"

namespace v4 {
namespace {

struct G3xConversion {
  const char* base_name;
  const char* target_name;  // "R", the base name without its first character, ".txt"
  const char* code_list;
  int list_fields;
};

// In the order the old program ran them; "L17.txt" holds its name in the third field.
constexpr std::array<G3xConversion, 6> kConversions{{
    {"G30", "R30.txt", "L19.txt", 2},
    {"G31", "R31.txt", "L13.txt", 2},
    {"G34", "R34.txt", "L16.txt", 2},
    {"G35", "R35.txt", "L17.txt", 3},
    {"G32", "R32.txt", "L14.txt", 2},
    {"G33", "R33.txt", "L15.txt", 2},
}};

void ConvertG3xFile(DataSetContext& state, const G3xConversion& conversion) {
  std::string base = conversion.base_name;
  std::optional<RecordReader> source =
      OpenSourceFile(state.dataSetFiles, state.DataSetFile(base + ".TXT"));
  if (!source) return;
  TargetFile target(state.dataSetFiles, state.DataSetFile(conversion.target_name));
  CodeList names =
      state.ReferenceList(state.NewPatternFile(conversion.code_list),
                          {.fields = conversion.list_fields, .nameField = conversion.list_fields});
  FieldBuffer f;
  while (ReadRecord(source, 4, f)) {
    std::u16string line = LineHead(target.NextLineNumber(), f[2]);
    for (int i = 3; i <= 4; ++i) {
      f[i] = LeftJustify(f[i], 6);
      const std::u16string* name = names.LastMatch(RoundToInteger(TextToNumber(f[i])));
      line += RightJustify(TrimRight(f[i]), 2) + u"," + (name ? *name : u"");
      if (i == 3) line += u",";
    }
    target.WriteLine(line);
  }
  target.Close();
}

}  // namespace

// Steps 8 to 13: six files of two codes per record, each into its own target with the codes'
// names from its own code list.
void ConvertG3xFiles(DataSetContext& state) {
  for (const G3xConversion& conversion : kConversions) {
    // Six sources run here, so the one at fault is named here rather than by the caller.
    NamingFile(state.DataSetFile(std::string(conversion.base_name) + ".TXT"),
               [&] { ConvertG3xFile(state, conversion); });
  }
}

}  // namespace v4
