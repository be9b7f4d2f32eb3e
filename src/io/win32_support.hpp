#pragma once

// Windows only: what the Win32 file system and the command line share. Paths and texts are
// UTF-8 inside the program and UTF-16 at the Win32 calls.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace v4::win32 {

// UTF-8 to UTF-16 and back, as Utf8ToText and TextToUtf8 do it: a byte that is not UTF-8
// becomes the lone surrogate U+DC00 + byte and turns back into that byte, so a name with such
// a byte (from a settings file, say) names the same file every time.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The form a path takes at the Win32 calls: absolute, "\" only, "." and ".." resolved, and
// behind the prefix "\\?\" ("\\?\UNC\" for "\\server\share"), so that paths longer than
// MAX_PATH work and names are taken as they stand. A drive given alone ("D:") means its root;
// a relative path is taken from the current folder. A path that already has the prefix is
// left as it is.
std::wstring LongPath(const std::string& path);

// The system's message for a Win32 error code, in UTF-8, without its line end.
std::string ErrorText(DWORD error);

// "cannot <operation> <path>: <the system's message>" as a ConversionError.
[[noreturn]] void ThrowError(const std::string& operation, const std::string& path, DWORD error);

// A handle that is closed when it goes.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const { return handle_; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  // Closes the handle; false when the system reports a failure to close it.
  bool Close() {
    HANDLE handle = Release();
    return handle == INVALID_HANDLE_VALUE || handle == nullptr || ::CloseHandle(handle) != 0;
  }

 private:
  void Reset() { Close(); }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace v4::win32
