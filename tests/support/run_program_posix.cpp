/*
 * Starts a program as a child process through fork and execv, with its streams redirected, and
 * waits for it to end. A variable set by a living ScopedEnvironment reaches such a child, because
 * execv passes on the caller's environment.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/run_program.hpp"

namespace v4::test {

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& out_path, const std::string& err_path) {
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, so that vector must not change before execv.
  // The null pointer added after them ends the list.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // The child leaves only through execv or _exit, so the test program's exit handlers do not run
  // twice. Status 126 means its streams could not be set up, 127 that execv failed.
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0) {
      ::_exit(126);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ThisProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() { ::unsetenv(name_.c_str()); }

}  // namespace v4::test
