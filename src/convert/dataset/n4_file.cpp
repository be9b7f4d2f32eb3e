#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void ConvertN4File(ConversionState&) {}

}  // namespace v4
