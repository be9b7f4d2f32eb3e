#include "convert/title/title_sheet.hpp"

namespace v4 {

void ReadOldTitleSheet(ConversionState&) {}

}  // namespace v4
