#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace v4 {

// The one kind of failure that ends a conversion run. Its text is meant for the user as it
// stands: what failed, which file, why.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const std::string& message) : std::runtime_error(message) {}
};

// "cannot <operation> "<path>": <reason>" in the user's language. The operation is the name of
// a file operation ("read", "write", "delete", …; marked with TrLater where it is written) or
// "rename \"<from>\" to", for which the translation places both paths.
std::string FileFailureMessage(const std::string& operation, const std::string& path,
                               const std::string& reason);

// A failed file operation: "cannot <operation> <path>: <reason from errno>", the path in the
// system's own form.
[[noreturn]] void ThrowFileError(const std::string& operation, const std::string& path,
                                 int error_number);
// The same with the reason given as text (the system's own message for its error code).
[[noreturn]] void ThrowFileError(const std::string& operation, const std::string& path,
                                 const std::string& reason);

// The failure of an open for writing behind the first `keep` bytes of a file that has only
// `size`: "cannot write "<path>": it has <size> bytes, fewer than the <keep> it keeps".
[[noreturn]] void ThrowShorterThanKept(const std::string& path, std::int64_t size,
                                       std::int64_t keep);

// A failure that is not a system call's: "<what> in <path>: <reason>" and the like.
[[noreturn]] void ThrowDataError(const std::string& message);

}  // namespace v4
