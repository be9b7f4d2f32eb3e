#include "io/errors.hpp"

#include <cstring>

#include "io/path_form.hpp"

namespace v4 {

void ThrowFileError(const std::string& operation, const std::string& path, int error_number) {
  ThrowFileError(operation, path, std::string(std::strerror(error_number)));
}

void ThrowFileError(const std::string& operation, const std::string& path,
                    const std::string& reason) {
  throw ConversionError("cannot " + operation + " \"" + NativePath(path) + "\": " + reason);
}

void ThrowDataError(const std::string& message) { throw ConversionError(message); }

}  // namespace v4
