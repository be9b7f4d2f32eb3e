#include "convert/cross/cross_tables.hpp"

namespace v4 {

void ConvertG9051ToL201(ConversionState&) {}

}  // namespace v4
