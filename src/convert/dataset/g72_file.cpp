#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void ConvertG72File(ConversionState&) {}

}  // namespace v4
