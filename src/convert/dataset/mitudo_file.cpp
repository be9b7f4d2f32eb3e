#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void ConvertMitudoFile(ConversionState&) {}

}  // namespace v4
