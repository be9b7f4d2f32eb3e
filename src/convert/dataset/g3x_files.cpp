#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void ConvertG3xFiles(ConversionState&) {}

}  // namespace v4
