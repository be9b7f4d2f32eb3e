#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void ConvertG41File(ConversionState&) {}

}  // namespace v4
