#include "convert/dataset/dataset_steps.hpp"
#include "io/file_names.hpp"
#include "io/record_reader.hpp"

namespace v4 {

// Step 22: "G100.TXT" copied unchanged to "K100.TXT".
void CopyG100File(DataSetContext& state) {
  std::string path;
  {
    std::optional<RecordReader> source = OpenSourceFile(state.fs, state.DataSetFile("G100.TXT"));
    if (!source) return;
    path = source->path();
  }
  CopyFile(state.fs, path, state.DataSetFile("K100.TXT"));
}

}  // namespace v4
