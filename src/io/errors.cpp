#include "io/errors.hpp"

#include <cstring>

#include "io/messages.hpp"

namespace v4 {

void ThrowFileError(const std::string& operation, const std::string& path, int error_number) {
  throw ConversionError(Tr("cannot {1} \"{2}\": {3}",
                           {Tr(operation.c_str()), path, std::strerror(error_number)}));
}

void ThrowDataError(const std::string& message) { throw ConversionError(message); }

}  // namespace v4
