#include "pattern/recovery.hpp"

namespace v4 {

void RecoverSharedFiles(ConversionState&) {}

}  // namespace v4
