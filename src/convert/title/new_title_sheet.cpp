#include "convert/title/title_sheet.hpp"

namespace v4 {

void WriteNewTitleSheet(ConversionState&) {}

}  // namespace v4
