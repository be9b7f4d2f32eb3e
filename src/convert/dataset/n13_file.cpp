#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void ConvertN13File(ConversionState&) {}

}  // namespace v4
