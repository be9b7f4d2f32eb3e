#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void ConvertN11File(ConversionState&) {}

}  // namespace v4
