// v4convert-cli: the conversion run without the window.
//
//   v4convert-cli [--no-wait] --settings-dir DIR ROOT
//
// DIR holds "Patdat32.ini" and "Patdat.ini"; ROOT is the folder whose tree is searched for data
// sets. Exit status: 0 after a run (converted or nothing found), 1 when a failure ended the
// run (with --no-wait also when another conversion is using the pattern-data directory), 2 for
// a refusal before the run (no setting, unusable folder, bad arguments).

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "app/conversion_run.hpp"
#include "app/messages.hpp"
#include "app/pattern_dir_lock.hpp"
#include "app/startup.hpp"
#include "io/errors.hpp"
#include "io/messages.hpp"

namespace {

// Another conversion using the pattern-data directory: said once, then waited for; with
// --no-wait the run ends with that message instead.
class CliObserver : public v4::RunObserver {
 public:
  explicit CliObserver(bool wait) : wait_(wait) {}
  bool WaitingForPatternDir(const std::string& pattern_dir) override {
    if (wait_) {
      std::cerr << "v4convert-cli: " << v4::PatternDirBusyMessage(pattern_dir)
                << "; waiting until it is free" << std::endl;
    }
    return wait_;
  }

 private:
  bool wait_;
};

}  // namespace

int main(int argc, char** argv) {
  v4::InitMessages();
  CLI::App app{"Converts every data set of the old version below ROOT to version 4, in place.",
               "v4convert-cli"};
  std::string settings_dir;
  std::string root;
  app.add_option("--settings-dir", settings_dir,
                 "folder holding Patdat32.ini and Patdat.ini (the pattern-data settings)")
      ->required();
  app.add_option("ROOT", root, "folder whose tree is searched for data sets")->required();
  bool no_wait = false;
  app.add_flag("--no-wait", no_wait,
               "exit with status 1 when another conversion is using the pattern-data directory, "
               "instead of waiting until it is free");
  app.set_version_flag("--version", std::string("v4convert-cli ") + V4CONVERT_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }

  v4::ConversionState state(v4::SystemFileSystem());
  state.settingsDir = settings_dir;
  CliObserver observer(!no_wait);
  try {
    if (v4::StartUp(state, observer) == v4::StartupResult::kNoNewPatternDir) {
      std::cerr << v4::kNoSettingMessage << '\n';
      return 2;
    }
    if (!v4::IsUsableDrive(state.fs, root)) {
      std::cerr << v4::kInvalidDriveMessage << '\n';
      return 2;
    }
    v4::RunOutcome outcome = v4::ConversionRun(state, root, observer);
    std::cout << outcome.resultText << '\n';
    return 0;
  } catch (const std::exception& error) {
    // A ConversionError, or a failure of the system itself (memory, the code page tables):
    // either way one line, and the files written up to then stay.
    std::cerr << "v4convert-cli: " << error.what() << '\n';
    return 1;
  }
}
