#include "convert/merge/merged_tables.hpp"

namespace v4 {

void MergeTablesByKey(ConversionState&) {}

}  // namespace v4
