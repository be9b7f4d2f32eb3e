#pragma once

#include <memory>
#include <string>
#include <vector>

namespace v4 {

// What the command line takes from the system and gives to it, alike on every system: texts
// are UTF-8 inside the program.

// The program's arguments, its name first, in UTF-8. On Windows they come from the wide
// command line, so that any name arrives whole whatever the console's code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// While it lives, UTF-8 written to std::cout and std::cerr shows correctly: on Windows a
// console is given the text as UTF-16, so Japanese shows whatever its code page is, and a file
// or pipe gets the UTF-8 bytes as they are, as on Linux. It flushes and puts the streams back
// when it goes.
class ConsoleText {
 public:
  ConsoleText();
  ~ConsoleText();
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;

 private:
  struct Streams;
  std::unique_ptr<Streams> streams_;
};

}  // namespace v4
