/*
 * Turns UTF-8 paths into the absolute, prefixed wide form that Win32 file calls take, and turns
 * system error codes into text and thrown errors. LongPath sorts a path by how it starts, puts the
 * current folder or drive in front where the path is relative, and leaves the cleaning up to
 * LongForm. ThrowError takes its wording from ErrorText and hands it to ThrowFileError. No state
 * is kept here, but a relative path depends on the process's current folder at the moment of the
 * call.
 */
#include "io/win32_support.hpp"

#include <vector>

#include "io/encoding.hpp"
#include "io/errors.hpp"

namespace v4::win32 {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool HasDrive(std::wstring_view path) {
  return path.size() >= 2 && path[1] == L':' && IsDriveLetter(path[0]);
}

// When the buffer is too small the call returns the size needed with the terminator, otherwise the
// length without it. So only a length below the buffer size is a success, and the loop asks again
// in case the folder changed in between.
std::wstring CurrentDirectory() {
  std::wstring directory(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
    if (length == 0) return L".";  // not to be had: the path then fails at its call
    if (length < directory.size()) {
      directory.resize(length);
      return directory;
    }
    directory.resize(length);
  }
}

// The current folder of one drive, which a path such as "D:data" starts from.
std::wstring CurrentDirectoryOfDrive(wchar_t letter) {
  const wchar_t drive[3] = {letter, L':', L'\0'};
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetFullPathNameW(drive, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::wstring(drive) + L'\\';
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// An absolute path ("C:\...", "\\server\share\...", with or without "\\?\") in the long form:
// the names between separators are kept exactly, "." and ".." resolved by the text alone as
// Windows itself does it.
std::wstring LongForm(std::wstring path) {
  // The prefix comes off first so that one parser serves both spellings: "\\?\UNC\srv\share"
  // becomes "\\srv\share".
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    path = L"\\\\" + path.substr(8);
  } else if (path.starts_with(L"\\\\?\\")) {
    path = path.substr(4);
  }
  std::wstring root;
  std::size_t rest = 0;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // "\\server\share": both names belong to the root.
    std::size_t server_end = path.find_first_of(L"\\/", 2);
    if (server_end == std::wstring::npos) server_end = path.size();
    std::size_t share_end =
        server_end < path.size() ? path.find_first_of(L"\\/", server_end + 1) : server_end;
    if (share_end == std::wstring::npos) share_end = path.size();
    // For "\\srv\share\a", server_end is 5 and share_end 11: the root is "\\?\UNC\srv\share" and
    // the names start at 11.
    root = L"\\\\?\\UNC\\" + path.substr(2, server_end - 2);
    if (server_end < path.size())
      root += L"\\" + path.substr(server_end + 1, share_end - server_end - 1);
    rest = share_end;
  } else {
    root = L"\\\\?\\" + path.substr(0, 2);
    rest = 2;
  }
  std::vector<std::wstring> names;
  while (rest < path.size()) {
    std::size_t end = path.find_first_of(L"\\/", rest);
    if (end == std::wstring::npos) end = path.size();
    std::wstring name = path.substr(rest, end - rest);
    if (name == L"..") {
      // At the root ".." is dropped, so a path cannot climb above its drive or share.
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != L".") {
      names.push_back(std::move(name));
    }
    rest = end + 1;
  }
  std::wstring long_path = root;
  for (const std::wstring& name : names) long_path += L"\\" + name;
  // A bare root needs its backslash: "\\?\C:" names the volume, "\\?\C:\" its top folder.
  if (names.empty()) long_path += L"\\";
  return long_path;
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  // wchar_t is 16 bits on Windows, so UTF-16 units copy across one for one, surrogate pairs
  // included.
  std::u16string text = Utf8ToText(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string Utf8(std::wstring_view wide) {
  return TextToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::wstring LongPath(const std::string& path) {
  std::wstring wide = Wide(path);
  // Already prefixed paths pass unchanged: "/" and ".." in them are not resolved.
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
  if (wide.size() >= 2 && IsSeparator(wide[0]) && IsSeparator(wide[1])) return LongForm(wide);
  if (HasDrive(wide)) {
    if (wide.size() == 2 || IsSeparator(wide[2])) return LongForm(wide);
    // Where the drive's folder is its root, this doubles the backslash; LongForm skips the empty
    // name.
    return LongForm(CurrentDirectoryOfDrive(wide[0]) + L"\\" + wide.substr(2));
  }
  std::wstring current = CurrentDirectory();
  if (!wide.empty() && IsSeparator(wide[0])) {
    // The root of the current folder's drive (or share).
    std::wstring current_root = LongForm(current);
    // The search from 8 finds the end of the server, the next one the end of the share; 6 is the
    // length of "\\?\C:". With "C:\work" current, "\tmp" becomes "\\?\C:\tmp".
    std::size_t root_end = current_root.starts_with(L"\\\\?\\UNC\\")
                               ? current_root.find(L'\\', current_root.find(L'\\', 8) + 1)
                               : 6;
    return LongForm(current_root.substr(0, root_end) + wide);
  }
  return LongForm(current + L"\\" + wide);
}

std::string ErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The system allocated this buffer, so the text is copied before LocalFree; on failure it stays
  // null and the number is reported instead.
  std::wstring message(buffer != nullptr ? buffer : L"", length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!message.empty() &&
         (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return "system error " + std::to_string(error);
  return Utf8(message);
}

void ThrowError(const std::string& operation, const std::string& path, DWORD error) {
  // A full disk or a write-protected medium: the drive's, not the file's.
  const bool run_wide =
      error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_WRITE_PROTECT;
  ThrowFileError(operation, path, ErrorText(error), run_wide);
}

}  // namespace v4::win32
