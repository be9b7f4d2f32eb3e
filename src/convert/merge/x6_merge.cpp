#include "convert/merge/merged_tables.hpp"

namespace v4 {

void MergeFlaggedRecords(ConversionState&) {}

}  // namespace v4
