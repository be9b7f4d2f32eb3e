/*
 * Starts a program with CreateProcessW, its standard streams bound to inheritable file handles,
 * and waits for its exit code. Windows passes one command line instead of an argument list, so
 * each argument is quoted first and the started program splits the line again. Paths and variables
 * arrive as UTF-8 and are widened for the system calls.
 */
#include <stdexcept>

#include "io/win32_support.hpp"
#include "support/run_program.hpp"

namespace v4::test {
namespace {

using win32::UniqueHandle;
using win32::Wide;

// One argument as the C runtime of the started program splits its command line again:
// quoted, with backslashes doubled where a quote follows them.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote, n
    // of them become 2n + 1, the last one escaping the quote: one backslash and a quote come out
    // as three backslashes and a quote. Before any other character they stay as they are.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes stand before the closing quote, so they are doubled; otherwise "C:\dir\"
  // would escape that quote and run into the next argument.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

UniqueHandle Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  // The TRUE makes the handle inheritable. Without it the child could not use the handle, even
  // though CreateProcessW is told to pass handles on.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle handle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsValid()) throw std::runtime_error("cannot open a file for a started program");
  return handle;
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& out_path, const std::string& err_path) {
  std::wstring command_line = Quoted(Wide(program));
  for (const std::string& argument : arguments) command_line += L" " + Quoted(Wide(argument));
  UniqueHandle in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  UniqueHandle out = Inheritable(Wide(out_path), GENERIC_WRITE, CREATE_ALWAYS);
  UniqueHandle err = Inheritable(Wide(err_path), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.Get();
  startup.hStdOutput = out.Get();
  startup.hStdError = err.Get();
  PROCESS_INFORMATION process{};
  const std::wstring application = Wide(program);
  // CreateProcessW may write into the command line, hence the mutable buffer. The application path
  // is given separately, so the program is not searched for by splitting that line.
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start " + program + ": " + win32::ErrorText(::GetLastError()));
  }
  UniqueHandle process_handle(process.hProcess);
  UniqueHandle thread_handle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  if (!::GetExitCodeProcess(process.hProcess, &status)) return -1;
  return static_cast<int>(status);
}

std::string ThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result as long as the buffer means the path was cut off. The buffer then doubles, from 260
    // to 520 characters and so on, until the path fits.
    if (length < path.size()) {
      path.resize(length);
      return win32::Utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
  ::SetEnvironmentVariableW(Wide(name_).c_str(), Wide(value).c_str());
}

ScopedEnvironment::~ScopedEnvironment() { ::SetEnvironmentVariableW(Wide(name_).c_str(), nullptr); }

}  // namespace v4::test
