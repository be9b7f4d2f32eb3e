#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void ConvertN3File(ConversionState&) {}

}  // namespace v4
