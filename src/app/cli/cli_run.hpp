#pragma once

#include <ostream>
#include <string>

namespace v4 {

// The exit statuses of v4convert-cli.
inline constexpr int kExitDone = 0;  // the run ended (converted, or nothing to convert)
// A failure ended the run, a data set failed and the run went on past it, or the report was not
// written.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitRefused = 2;  // refused before the run, or bad arguments
// Interrupted: 128 + the signal, so 130 for SIGINT and 143 for SIGTERM.
int InterruptedExitStatus(int signal);

// What the command line asks for, parsed.
struct CliOptions {
  std::string settingsDir;  // empty: the settings folder the window uses too
  std::string root;         // the drive: the folder whose tree is searched
  bool dryRun = false;
  bool quiet = false;        // no progress line, no warning lines
  bool verbose = false;      // a line for each data set as it is finished
  bool reportGiven = false;  // --report was given; an empty reportPath then is refused
  std::string reportPath;
  // Another conversion using the pattern-data directory ends the run (status 1) instead of
  // being waited for.
  bool noWait = false;
  // The data sets converted at once (see ConversionRun); 1 converts them one after the other.
  unsigned jobs = 1;
  // A data set's own failure leaves it unconverted and the run goes on (see ConversionRun).
  bool keepGoing = false;
};

// The whole command-line run: start-up, the drive check, the run or the dry run, the warnings,
// the summary and the report. The result text (or the dry run's list) goes to `out`, all else
// to `err`. Gives the exit status.
int RunCommandLine(const CliOptions& options, std::ostream& out, std::ostream& err);

}  // namespace v4
