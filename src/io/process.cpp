#include "io/process.hpp"

#include <pwd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace v4 {
namespace {

// The one piece of mutable global state of the program. A signal handler reaches nothing but
// globals, and the only thing it may safely do with one is store to a volatile sig_atomic_t;
// the run reads it between data sets. It is written once, by the first stop signal.
volatile std::sig_atomic_t received_stop_signal = 0;

void RecordStopSignal(int signal_number) {
  const int saved_errno = errno;
  if (received_stop_signal == 0) received_stop_signal = signal_number;
  // sigaction is async-signal-safe: from now on either signal ends the process at once (one
  // that was left ignored stays so).
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int stop_signal : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (::sigaction(stop_signal, nullptr, &current) == 0 &&
        current.sa_handler == RecordStopSignal) {
      ::sigaction(stop_signal, &default_action, nullptr);
    }
  }
  errno = saved_errno;
}

}  // namespace

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string HomeDirectory() {
  std::optional<std::string> home = EnvironmentValue("HOME");
  if (home && !home->empty()) return *home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return "";
}

long ProcessId() { return static_cast<long>(::getpid()); }

std::string AbsolutePath(const std::string& path) {
  std::string joined = path;
  if (path.empty() || path.front() != '/') {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return path;
      buffer.resize(buffer.size() * 2);
    }
    joined = std::string(buffer.data()) + "/" + path;
  }
  // Drop "." segments and doubled slashes; keep a trailing slash as given.
  std::string result;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string_view segment(joined.data() + start, end - start);
    if (!segment.empty() && segment != ".") {
      result += '/';
      result += segment;
    }
    start = end + 1;
  }
  if (result.empty()) return "/";
  if (joined.back() == '/') result += '/';
  return result;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int StandardErrorColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void InstallStopSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = RecordStopSignal;
  sigemptyset(&action.sa_mask);
  // The run's file operations go on undisturbed: the signal only asks it to stop.
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM}) {
    // A signal the program was started with ignored (a shell's background job) stays ignored.
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal_number, &action, nullptr);
  }
}

int ReceivedStopSignal() { return received_stop_signal; }

}  // namespace v4
