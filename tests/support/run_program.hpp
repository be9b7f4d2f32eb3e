#pragma once

#include <string>
#include <vector>

namespace v4::test {

// Runs a program and waits for it: no standard input, standard output and standard error
// caught in the files `out_path` and `err_path`. Gives its exit status, or -1 when it did not
// exit (a signal ended it). Arguments reach it unchanged, each one whole, in UTF-8.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& out_path, const std::string& err_path);

// The path of the test program that is running.
std::string ThisProgram();

// Sets an environment variable for as long as it lives (and for the programs started then).
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
};

}  // namespace v4::test
