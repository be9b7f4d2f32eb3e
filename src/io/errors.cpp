/*
 * Turns a failed operation, its path and a reason into one translated sentence and throws it, as a
 * RunWideError when the caller or the errno value marks it so, else as a plain ConversionError.
 */
#include "io/errors.hpp"

#include <cerrno>
#include <cstring>

#include "io/messages.hpp"
#include "io/path_form.hpp"

namespace v4 {

std::string FileFailureMessage(const std::string& operation, const std::string& path,
                               const std::string& reason) {
  const std::string rename_head = "rename \"";
  const std::string rename_tail = "\" to";
  // The length test comes first so that the subtractions cannot wrap below zero.
  if (operation.size() > rename_head.size() + rename_tail.size() &&
      operation.compare(0, rename_head.size(), rename_head) == 0 &&
      operation.compare(operation.size() - rename_tail.size(), rename_tail.size(), rename_tail) ==
          0) {
    // For `rename "a.new" to`, 17 characters less 8 and 4 leave the 5 of "a.new".
    const std::string from = operation.substr(
        rename_head.size(), operation.size() - rename_head.size() - rename_tail.size());
    return Tr("cannot rename \"{1}\" to \"{2}\": {3}",
              {NativePath(from), NativePath(path), reason});
  }
  return Tr("cannot {1} \"{2}\": {3}", {Tr(operation.c_str()), NativePath(path), reason});
}

void ThrowFileError(const std::string& operation, const std::string& path, int error_number) {
  // EDQUOT is not defined on every platform, hence the guard.
  const bool run_wide = error_number == ENOSPC || error_number == EROFS
#ifdef EDQUOT
                        || error_number == EDQUOT
#endif
      ;
  ThrowFileError(operation, path, std::string(std::strerror(error_number)), run_wide);
}

void ThrowFileError(const std::string& operation, const std::string& path,
                    const std::string& reason, bool run_wide) {
  // A handler for ConversionError catches this too, so one for RunWideError must stand before it.
  if (run_wide) throw RunWideError(FileFailureMessage(operation, path, reason));
  throw ConversionError(FileFailureMessage(operation, path, reason));
}

void ThrowShorterThanKept(const std::string& path, std::int64_t size, std::int64_t keep) {
  // Size 10 and keep 25 give "it has 10 bytes, fewer than the 25 it keeps" as the reason.
  throw ConversionError(FileFailureMessage("write", path,
                                           Tr("it has {1} bytes, fewer than the {2} it keeps",
                                              {std::to_string(size), std::to_string(keep)})));
}

void ThrowDataError(const std::string& message) { throw ConversionError(message); }

}  // namespace v4
