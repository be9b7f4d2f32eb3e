// v4convert-cli: the conversion run without the window.
//
//   v4convert-cli [--settings-dir DIR] [-n] [-q | -v] [--report FILE] [--no-wait] [--jobs N] ROOT
//   v4convert-cli [--settings-dir DIR] [--set-new-pattern-dir D] [--set-old-pattern-dir D]
//                 [--keep-runs N] [--show-settings]
//   v4convert-cli [--settings-dir DIR] --list-runs
//   v4convert-cli [--settings-dir DIR] [-n] [--force] [--no-wait] --undo last|RUN-ID
//
// DIR holds "Patdat32.ini" and "Patdat.ini" (by default the window's settings folder); ROOT is
// the folder whose tree is searched for data sets. The exit statuses are in app/cli_run.hpp
// and in the help text.

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli_run.hpp"
#include "app/cli/cli_settings.hpp"
#include "app/cli/cli_undo.hpp"
#include "app/cli/help_formatter.hpp"
#include "io/command_line.hpp"
#include "io/messages.hpp"
#include "io/process.hpp"
#include "run/conversion_run.hpp"

namespace {

// The jobs `text` gives: decimal digits only (leading zeros are digits too), from 1 to
// kMostJobs; nothing otherwise.
std::optional<unsigned> JobsFromText(const std::string& text, unsigned most = v4::kMostJobs) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  unsigned jobs = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, jobs);
  if (error != std::errc() || at != end || jobs < 1 || jobs > most) return std::nullopt;
  return jobs;
}

constexpr const char* kExitStatusHelp = v4::TrLater(
    "Exit status:\n"
    "  0    done: every data set found was converted, or there was none\n"
    "  1    failed: a failure ended the run (one line on standard error names the file, what\n"
    "       failed and why; the files written up to then stay), the report was not written,\n"
    "       or with --no-wait another conversion was using the pattern-data directory\n"
    "  2    refused before anything was written: no version-4 pattern-data directory set, or\n"
    "       the one set does not exist; ROOT is no folder that can be read, or lies on a drive\n"
    "       mounted read-only; the report FILE (or FILE.partial) is a folder, a link, a FIFO or\n"
    "       a device, lies inside ROOT, or cannot be created; --undo refused (no such run\n"
    "       kept, or a shared file changed since the run, without --force); or bad arguments\n"
    "  130  interrupted by SIGINT (Ctrl-C), 143 by SIGTERM: the data sets under way were\n"
    "       finished, the summary and the report written; a second signal ends the program at\n"
    "       once\n");

// One line that says what is wrong with the arguments, in the user's language, and a second
// that points to the help; the exit status of a refusal.
int RefuseArguments(const std::string& text) {
  std::cerr << text << '\n' << v4::Tr("Run with --help for more information.") << '\n';
  return v4::kExitRefused;
}

// The parser's failures in the program's own words. The parser's text is English; the names it
// quotes are taken from it.
std::string ArgumentErrorText(const CLI::ParseError& error) {
  const std::string what = error.what();
  const std::size_t colon = what.find(": ");
  const std::string before = what.substr(0, colon);
  const std::string after = colon == std::string::npos ? "" : what.substr(colon + 2);
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    return v4::Tr("not an option of this program, or one argument too many: {1}", {after});
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    return v4::Tr("{1} needs a value", {before});
  }
  // A value an option refuses (--jobs) says so in the program's words already.
  return what;
}

}  // namespace

int main(int argc, char** argv) {
  v4::InitMessages();
  v4::ConsoleText console;
  std::vector<std::string> arguments = v4::ProgramArguments(argc, argv);
  std::vector<char*> argument_pointers;
  for (std::string& argument : arguments) argument_pointers.push_back(argument.data());
  using v4::Tr;
  CLI::App app{Tr("Converts every data set of the old version below ROOT to version 4, in place."),
               "v4convert-cli"};
  // CLI11's own words of the help, in the user's language too.
  app.formatter(std::make_shared<v4::HelpFormatter>());
  app.get_formatter()->label("Usage", Tr("Usage"));
  app.get_formatter()->label("OPTIONS", Tr("OPTIONS"));
  app.get_formatter()->label("Positionals", Tr("Positionals"));
  app.get_formatter()->label("REQUIRED", Tr("REQUIRED"));
  app.get_formatter()->label("Excludes", Tr("Excludes"));
  app.option_defaults()->group(Tr("Options"));
  app.set_help_flag("-h,--help", Tr("Print this help message and exit"));
  v4::CliOptions options;
  CLI::Option* settings_dir = app.add_option(
      "--settings-dir", options.settingsDir,
      // xgettext:no-c-format
      Tr("folder holding Patdat32.ini and Patdat.ini (the pattern-data settings); by default "
         "v4convert in the user's settings folder (%APPDATA% on Windows, $XDG_CONFIG_HOME or "
         "~/.config elsewhere), as for the window"));
  settings_dir->type_name("DIR");
  app.add_flag("-n,--dry-run", options.dryRun,
               Tr("list the data-set folders a run would convert, in its order, and change "
                  "nothing at all"));
  app.add_flag("-q,--quiet", options.quiet, Tr("no progress line and no warning lines"));
  app.add_flag("-v,--verbose", options.verbose, Tr("a line for each data set as it is finished"));
  CLI::Option* report =
      app.add_option(
             "--report", options.reportPath,
             Tr("write a report of the run to FILE: JSON Lines, one object per data set and "
                "a last one with the totals"))
          ->type_name("FILE");
  app.add_flag("--no-wait", options.noWait,
               Tr("exit with status 1 when another conversion is using the pattern-data "
                  "directory, instead of waiting until it is free"));
  // Read as text and taken as a plain decimal number here: the option reader's own numbers
  // would also take a sign, blanks, a base prefix, and leading zeros as octal.
  std::string jobs_text = std::to_string(v4::DefaultJobs());
  app.add_option("-j,--jobs", jobs_text,
                 Tr("convert N data sets at once (default: one per processor core, at most 8); "
                    "the files written are the same for every N, and 1 converts one after the "
                    "other"))
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& text) {
            return JobsFromText(text) ? std::string()
                                      : Tr("{1} is no whole number from 1 to {2} in plain "
                                           "decimal digits",
                                           {text, std::to_string(v4::kMostJobs)});
          },
          "", "jobs"))
      ->capture_default_str();
  v4::SettingsRequest settings;
  CLI::Option* set_new =
      app.add_option("--set-new-pattern-dir", settings.newPatternDir,
                     Tr("write Patdat32.ini in the settings folder so that it names DIR as the "
                        "version-4 pattern-data directory, and convert nothing"))
          ->type_name("DIR");
  CLI::Option* set_old =
      app.add_option("--set-old-pattern-dir", settings.oldPatternDir,
                     Tr("write Patdat.ini so that it names DIR as the old pattern-data directory, "
                        "and convert nothing"))
          ->type_name("DIR");
  CLI::Option* show = app.add_flag(
      "--show-settings", settings.show,
      Tr("show where the settings folder is and what its files name, and convert nothing"));
  std::string keep_runs_text;
  CLI::Option* keep_runs =
      app.add_option("--keep-runs", keep_runs_text,
                     Tr("keep the last N runs (1 to 1000; 5 when not set) to be taken back: "
                        "written to v4convert.ini in the settings folder, and convert nothing"))
          ->type_name("N");
  v4::UndoCommand undo;
  CLI::Option* undo_option =
      app.add_option("--undo", undo.run,
                     Tr("take back the run RUN (an id that --list-runs shows, or \"last\"): "
                        "delete the files it created and put back those it changed, where they "
                        "are still as it left them; with --dry-run only tell what it would do"))
          ->type_name("RUN");
  CLI::Option* list_runs = app.add_flag(
      "--list-runs", undo.list,
      Tr("list the kept runs that can be taken back: id, time, ROOT and counts of files"));
  CLI::Option* force = app.add_flag(
      "--force", undo.force,
      Tr("with --undo: put the shared reference files back even where they changed since"));
  app.add_option("ROOT", options.root, Tr("folder whose tree is searched for data sets"))
      ->type_name("");

  app.set_version_flag("--version", std::string("v4convert-cli ") + V4CONVERT_VERSION,
                       Tr("Display program version information and exit"));
  app.footer(Tr(kExitStatusHelp));
  try {
    app.parse(static_cast<int>(argument_pointers.size()), argument_pointers.data());
  } catch (const CLI::ParseError& error) {
    // The help and the version are printed by the parser itself.
    if (error.get_exit_code() == 0) {
      app.exit(error);
      return v4::kExitDone;
    }
    return RefuseArguments(ArgumentErrorText(error));
  }
  // Said here rather than by the parser, so that the help shows none of its words for them.
  if (options.quiet && options.verbose) {
    return RefuseArguments(Tr("-q/--quiet and -v/--verbose cannot be given together"));
  }
  if (options.dryRun && report->count() > 0) {
    return RefuseArguments(Tr("--dry-run and --report cannot be given together"));
  }

  if (*force && !*undo_option) {
    return RefuseArguments(Tr("--force is given with --undo only"));
  }
  if (*undo_option || *list_runs) {
    if (!options.root.empty() || report->count() > 0 || *set_new || *set_old || *show ||
        *keep_runs || (*undo_option && *list_runs) || (*list_runs && options.dryRun)) {
      return RefuseArguments(
          Tr("--undo and --list-runs convert nothing: give them alone, "
             "without ROOT, --report or a setting (--undo may take --dry-run, "
             "--force and --no-wait)"));
    }
    undo.settingsDir = options.settingsDir;
    undo.dryRun = options.dryRun;
    undo.noWait = options.noWait;
    if (*undo_option && undo.run.empty()) {
      return RefuseArguments(Tr("{1} needs a value", {"--undo"}));
    }
    return v4::RunUndoCommand(undo, std::cout, std::cerr);
  }
  if (*keep_runs) {
    const std::optional<unsigned> runs = JobsFromText(keep_runs_text, 1000);
    if (!runs) {
      return RefuseArguments(
          Tr("--keep-runs: {1} is no whole number from 1 to {2} in plain "
             "decimal digits",
             {keep_runs_text, "1000"}));
    }
    settings.keepRuns = *runs;
  }
  if (*set_new || *set_old || *show || *keep_runs) {
    if (!options.root.empty() || options.dryRun || report->count() > 0) {
      std::cerr << Tr("--set-new-pattern-dir, --set-old-pattern-dir and --show-settings convert "
                      "nothing: give them without ROOT, --dry-run and --report")
                << '\n'
                << Tr("Run with --help for more information.") << '\n';
      return v4::kExitRefused;
    }
    settings.settingsDir = options.settingsDir;
    return v4::RunSettingsCommand(settings, std::cout, std::cerr);
  }
  if (options.root.empty()) {
    std::cerr << Tr("ROOT is required: the folder whose tree is searched for data sets") << '\n'
              << Tr("Run with --help for more information.") << '\n';
    return v4::kExitRefused;
  }
  options.reportGiven = report->count() > 0;
  options.jobs = *JobsFromText(jobs_text);

  v4::InstallStopSignalHandlers();
  return v4::RunCommandLine(options, std::cout, std::cerr);
}
