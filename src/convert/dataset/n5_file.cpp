#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void ConvertN5File(ConversionState&) {}

}  // namespace v4
