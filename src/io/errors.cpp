#include "io/errors.hpp"

#include <cstring>

namespace v4 {

void ThrowFileError(const std::string& operation, const std::string& path, int error_number) {
  throw ConversionError("cannot " + operation + " \"" + path + "\": " +
                        std::strerror(error_number));
}

void ThrowDataError(const std::string& message) { throw ConversionError(message); }

}  // namespace v4
