#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "io/file_system.hpp"
#include "support/change_hook_file_system.hpp"

namespace v4::test {

// How the child process of EndedAtChange ended.
enum class Ended {
  kAtTheChange,        // abruptly, before the change it was to end at
  kPastTheLastChange,  // at its end: it made fewer changes
  kFailed,             // otherwise: what it ran threw, or the process could not be run
};

// Runs `body` in a child process, over the system's file system that ends the process
// abruptly just before the n-th file change, as a kill or a power cut would end it; the changes
// of all threads count, in the order they are made.
inline Ended EndedAtChange(long n, const std::function<void(FileSystem&)>& body) {
  constexpr int kEnded = 77;
  ::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return Ended::kFailed;
  if (child == 0) {
    std::atomic<long> changes = 0;
    ChangeHookFileSystem fs(SystemFileSystem(), [&](const std::string&) {
      if (++changes == n) ::_exit(kEnded);
    });
    try {
      body(fs);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return Ended::kFailed;
  if (WEXITSTATUS(status) == 0) return Ended::kPastTheLastChange;
  return WEXITSTATUS(status) == kEnded ? Ended::kAtTheChange : Ended::kFailed;
}

}  // namespace v4::test
