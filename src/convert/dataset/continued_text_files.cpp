#include "convert/dataset/dataset_steps.hpp"

namespace v4 {

void ConvertContinuedTextFile(ConversionState&, std::string_view, std::string_view) {}

}  // namespace v4
