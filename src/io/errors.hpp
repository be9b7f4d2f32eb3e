#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace v4 {

// The one kind of failure that ends a conversion run. Its text is meant for the user as it
// stands: what failed, which file, why.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const std::string& message) : std::runtime_error(message) {}
};

// A failure that is not one data set's own: the drive is full or read-only, or a file every
// data set shares (the soil-name dictionaries, the pattern set, the code lists the title sheets
// extend) cannot be used. A run that goes on past a data set that fails ends at this one all
// the same (doc/design.md, "Going on past a failure").
class RunWideError : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

// Runs `work`; a ConversionError it throws comes out as a RunWideError with the same text.
template <typename Work>
decltype(auto) AsRunWide(Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const RunWideError&) {
    throw;
  } catch (const ConversionError& error) {
    throw RunWideError(error.what());
  }
}

// "cannot <operation> "<path>": <reason>" in the user's language. The operation is the name of
// a file operation ("read", "write", "delete", …; marked with TrLater where it is written) or
// "rename \"<from>\" to", for which the translation places both paths.
std::string FileFailureMessage(const std::string& operation, const std::string& path,
                               const std::string& reason);

// A failed file operation: "cannot <operation> <path>: <reason from errno>", the path in the
// system's own form. A full disk, an exceeded quota and a read-only file system throw a
// RunWideError.
[[noreturn]] void ThrowFileError(const std::string& operation, const std::string& path,
                                 int error_number);
// The same with the reason given as text (the system's own message for its error code);
// `run_wide` when the error is one of the drive as a whole (full, read-only).
[[noreturn]] void ThrowFileError(const std::string& operation, const std::string& path,
                                 const std::string& reason, bool run_wide = false);

// The failure of an open for writing behind the first `keep` bytes of a file that has only
// `size`: "cannot write "<path>": it has <size> bytes, fewer than the <keep> it keeps".
[[noreturn]] void ThrowShorterThanKept(const std::string& path, std::int64_t size,
                                       std::int64_t keep);

// A failure that is not a system call's: "<what> in <path>: <reason>" and the like.
[[noreturn]] void ThrowDataError(const std::string& message);

}  // namespace v4
