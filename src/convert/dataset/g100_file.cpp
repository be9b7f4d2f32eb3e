#include "convert/dataset/dataset_steps.hpp"
#include "io/file_names.hpp"

namespace v4 {

// Step 22: "G100.TXT" copied unchanged to "K100.TXT".
void CopyG100File(DataSetContext& state) {
  std::optional<SourceFile> source = OpenSource(state.dataSetFiles, state.DataSetFile("G100.TXT"));
  if (!source) return;
  CopyFile(state.dataSetFiles, *source->file, state.DataSetFile("K100.TXT"));
}

}  // namespace v4
