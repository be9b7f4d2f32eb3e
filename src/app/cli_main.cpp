// v4convert-cli: the conversion run without the window.
//
//   v4convert-cli [--settings-dir DIR] [-n] [-q | -v] [--report FILE] [--no-wait] [--jobs N] ROOT
//
// DIR holds "Patdat32.ini" and "Patdat.ini" (by default the window's settings folder); ROOT is
// the folder whose tree is searched for data sets. The exit statuses are in app/cli_run.hpp
// and in the help text.

#include <CLI/CLI.hpp>
#include <iostream>

#include "app/cli_run.hpp"
#include "app/conversion_run.hpp"
#include "io/messages.hpp"
#include "io/process.hpp"

namespace {

// Shown below the options by app.footer. 130 and 143 follow the shell's convention of 128 plus the
// signal number: 2 for SIGINT, 15 for SIGTERM.
constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0    done: every data set found was converted, or there was none\n"
    "  1    failed: a failure ended the run (one line on standard error names the file, what\n"
    "       failed and why; the files written up to then stay), the report was not written,\n"
    "       or with --no-wait another conversion was using the pattern-data directory\n"
    "  2    refused: no version-4 pattern-data directory set, ROOT is no folder that can be\n"
    "       read, or bad arguments\n"
    "  130  interrupted by SIGINT (Ctrl-C), 143 by SIGTERM: the data sets under way were\n"
    "       finished, the summary and the report written; a second signal ends the program at\n"
    "       once\n";

}  // namespace

int main(int argc, char** argv) {
  v4::InitMessages();
  CLI::App app{"Converts every data set of the old version below ROOT to version 4, in place.",
               "v4convert-cli"};
  // The options below are bound to the fields of this object, and parse writes the values into it.
  // A field whose option is not given keeps the value it holds now.
  v4::CliOptions options;
  app.add_option("--settings-dir", options.settingsDir,
                 "folder holding Patdat32.ini and Patdat.ini (the pattern-data settings); by "
                 "default $XDG_CONFIG_HOME/v4convert or ~/.config/v4convert, as for the window");
  // Kept so that --report can exclude it: a dry run converts nothing that could be reported.
  CLI::Option* dry_run =
      app.add_flag("-n,--dry-run", options.dryRun,
                   "list the data-set folders a run would convert, in its order, and change "
                   "nothing at all");
  CLI::Option* quiet =
      app.add_flag("-q,--quiet", options.quiet, "no progress line and no warning lines");
  // Giving -q and -v together is a parse error and ends with the refused status.
  app.add_flag("-v,--verbose", options.verbose, "a line for each data set as it is finished")
      ->excludes(quiet);
  app.add_option("--report", options.reportPath,
                 "write a report of the run to FILE: JSON Lines, one object per data set and a "
                 "last one with the totals")
      ->type_name("FILE")
      ->excludes(dry_run);
  app.add_flag("--no-wait", options.noWait,
               "exit with status 1 when another conversion is using the pattern-data directory, "
               "instead of waiting until it is free");
  // Set before the option is declared, because capture_default_str takes the value for the help
  // text at the moment it is called.
  options.jobs = v4::DefaultJobs();
  app.add_option("-j,--jobs", options.jobs,
                 "convert N data sets at once (default: one per processor core, at most 8); the "
                 "files written are the same for every N, and 1 converts one after the other")
      ->type_name("N")
      ->check(CLI::Range(1u, v4::kMostJobs))
      ->capture_default_str();
  app.add_option("ROOT", options.root, "folder whose tree is searched for data sets")->required();
  app.set_version_flag("--version", std::string("v4convert-cli ") + V4CONVERT_VERSION);
  app.footer(kExitStatusHelp);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version requests arrive here as exceptions too. exit prints the text or the error
    // and gives 0 for those two; CLI11's own codes for real errors are all turned into the one
    // documented status.
    int status = app.exit(error);
    return status == 0 ? v4::kExitDone : v4::kExitRefused;
  }

  // Installed only once the arguments are good, so that until then a signal has its usual effect,
  // and before the run, so that the first one can stop it in order.
  v4::InstallStopSignalHandlers();
  return v4::RunCommandLine(options, std::cout, std::cerr);
}
