#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void CopyG100File(ConversionState&) {}

}  // namespace v4
