#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "io/command_line.hpp"
#include "io/errors.hpp"

namespace v4 {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// Linux consoles take UTF-8 as it is.
struct ConsoleText::Streams {};
ConsoleText::ConsoleText() = default;
ConsoleText::~ConsoleText() = default;

std::string DefaultSettingsDir(FileSystem& fs) {
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      const passwd* user = ::getpwuid(::getuid());
      home = user != nullptr ? user->pw_dir : "";
    }
    base = std::string(home) + "/.config";
  }
  const std::string directory = base + "/v4convert";
  try {
    if (!fs.IsDirectory(directory)) fs.CreateDirectories(directory);
  } catch (const ConversionError&) {
    // Left to the settings read, which then finds no setting.
  }
  return directory;
}

}  // namespace v4
