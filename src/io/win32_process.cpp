// The process on Windows: the environment in UTF-8 from its wide form, the console, and Ctrl-C
// and Ctrl-Break as the stop signals of the command line.

#include <io.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "io/path_form.hpp"
#include "io/process.hpp"
#include "io/win32_support.hpp"

namespace v4 {
namespace {

// The one piece of mutable global state of the program: the console's control handler runs on
// a thread of its own and reaches nothing but globals; the run reads it between data sets. It
// is written once, by the first stop signal.
std::atomic<int> received_stop_signal{0};

BOOL WINAPI RecordStopSignal(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  int expected = 0;
  // A second one ends the process at once, as the default handler would.
  if (!received_stop_signal.compare_exchange_strong(expected,
                                                    event == CTRL_C_EVENT ? SIGINT : SIGTERM)) {
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::optional<std::string> EnvironmentValue(const char* name) {
  const std::wstring wide_name = win32::Wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return win32::Utf8(value);
    }
    value.resize(length);
  }
}

std::string HomeDirectory() {
  std::optional<std::string> profile = EnvironmentValue("USERPROFILE");
  return profile ? *profile : std::string();
}

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = win32::Wide(NativePath(path));
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return win32::Utf8(full);
}

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

int StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

void InstallStopSignalHandlers() { ::SetConsoleCtrlHandler(RecordStopSignal, TRUE); }

int ReceivedStopSignal() { return received_stop_signal.load(); }

}  // namespace v4
