#include "convert/cross/cross_tables.hpp"

namespace v4 {

void ConvertN7ToX7(ConversionState&) {}

}  // namespace v4
