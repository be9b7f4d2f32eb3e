#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace v4 {

// How this system spells a path. On Windows "\" and "/" both separate folders and "\" is the
// one the program writes; a path may start with a drive ("C:\", "C:/", or "C:" alone, which
// means that drive's root). On Linux "/" alone separates.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr std::string_view kPathSeparators = "\\/";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kPathSeparators = "/";
#endif

inline bool IsPathSeparator(char c) { return kPathSeparators.find(c) != std::string_view::npos; }

// True for "C:" and the like: a drive letter and a colon, nothing else (never on Linux).
inline bool IsDriveOnly(std::string_view path) {
#ifdef _WIN32
  return path.size() == 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
#else
  (void)path;
  return false;
#endif
}

// The path with every separator as this system writes it ("C:/data/" becomes "C:\data\" on
// Windows; nothing changes on Linux). Paths the user gives are taken in this form, and
// messages show paths in it.
inline std::string NativePath(std::string_view path) {
  std::string native(path);
  std::replace_if(native.begin(), native.end(), IsPathSeparator, kPathSeparator);
  return native;
}

}  // namespace v4
