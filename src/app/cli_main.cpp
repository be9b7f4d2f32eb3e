// v4convert-cli: the conversion run without the window.
//
//   v4convert-cli [--settings-dir DIR] ROOT
//
// DIR holds "Patdat32.ini" and "Patdat.ini" (by default the folder DefaultSettingsDir names);
// ROOT is the folder whose tree is searched for data sets. Exit status: 0 after a run
// (converted or nothing found), 1 when a failure ended the run, 2 for a refusal before the run
// (no setting, unusable folder, bad arguments).

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "app/conversion_run.hpp"
#include "app/messages.hpp"
#include "app/startup.hpp"
#include "io/command_line.hpp"
#include "io/errors.hpp"
#include "io/path_form.hpp"

int main(int argc, char** argv) {
  v4::ConsoleText console;
  std::vector<std::string> arguments = v4::ProgramArguments(argc, argv);
  std::vector<char*> argument_pointers;
  for (std::string& argument : arguments) argument_pointers.push_back(argument.data());

  CLI::App app{"Converts every data set of the old version below ROOT to version 4, in place.",
               "v4convert-cli"};
  std::string settings_dir;
  std::string root;
  app.add_option("--settings-dir", settings_dir,
                 "folder holding Patdat32.ini and Patdat.ini (the pattern-data settings); by "
                 "default v4convert in the user's settings folder (%APPDATA% on Windows, "
                 "$XDG_CONFIG_HOME or ~/.config elsewhere)");
  app.add_option("ROOT", root, "folder whose tree is searched for data sets")->required();
  app.set_version_flag("--version", std::string("v4convert-cli ") + V4CONVERT_VERSION);
  try {
    app.parse(static_cast<int>(argument_pointers.size()), argument_pointers.data());
  } catch (const CLI::ParseError& error) {
    int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }

  v4::ConversionState state(v4::SystemFileSystem());
  try {
    // Either separator may be given on Windows; the run goes on in the system's own form.
    state.settingsDir =
        v4::NativePath(settings_dir.empty() ? v4::DefaultSettingsDir(state.fs) : settings_dir);
    root = v4::NativePath(root);
    if (v4::StartUp(state) == v4::StartupResult::kNoNewPatternDir) {
      std::cerr << v4::kNoSettingMessage << '\n';
      return 2;
    }
    if (!v4::IsUsableDrive(state.fs, root)) {
      std::cerr << v4::kInvalidDriveMessage << '\n';
      return 2;
    }
    v4::RunObserver observer;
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
