#include "convert/dataset/dataset_steps.hpp"
#include "io/text_writer.hpp"

namespace v4 {

// Until the layer conversion lands, "X1.txt" is written empty, as for an absent "N1A.TXT".
void ConvertN1AFile(ConversionState& state, const std::string& target_path) {
  TextWriter target(state.fs, target_path);
  target.Close();
}

}  // namespace v4
