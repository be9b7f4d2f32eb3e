/*
 * Builds a CLI11 parser whose help texts are looked up in the translation first, adds a footer
 * with the settings folder and the exit statuses, and parses the arguments once. The outcome
 * becomes either an exit status or nothing, which tells the caller to go on and start the window.
 */
#include "app/window/qt/command_line.hpp"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QFile>
#include <string>
#include <utility>

#include "app/window/qt/settings_location.hpp"
#include "app/window/qt/window_start.hpp"

namespace v4::window {
namespace {

// The texts of the help, for the translation catalogue.
constexpr const char* kContext = "v4::window::CommandLine";
// QT_TRANSLATE_NOOP only marks a text for extraction and yields it unchanged; the lookup happens
// later, under kContext. The context is spelled out in each entry because the extraction tool
// reads literals, so it must stay equal to kContext.
constexpr const char* kDescription = QT_TRANSLATE_NOOP(
    "v4::window::CommandLine",
    "Converts every data set of the old version below the folder chosen in the window to "
    "version 4, in place.");
constexpr const char* kUsage = QT_TRANSLATE_NOOP("v4::window::CommandLine", "Usage");
constexpr const char* kOptionsLabel = QT_TRANSLATE_NOOP("v4::window::CommandLine", "OPTIONS");
constexpr const char* kOptionsGroup = QT_TRANSLATE_NOOP("v4::window::CommandLine", "Options");
constexpr const char* kHelp =
    QT_TRANSLATE_NOOP("v4::window::CommandLine", "Print this help message and exit");
constexpr const char* kVersion =
    QT_TRANSLATE_NOOP("v4::window::CommandLine", "Display program version information and exit");
constexpr const char* kSettings = QT_TRANSLATE_NOOP(
    "v4::window::CommandLine", "The settings Patdat32.ini and Patdat.ini are read from %1.");
constexpr const char* kExitStatus = QT_TRANSLATE_NOOP("v4::window::CommandLine", "Exit status:");
constexpr const char* kExitDone = QT_TRANSLATE_NOOP("v4::window::CommandLine", "after Exit");
constexpr const char* kExitFailed =
    QT_TRANSLATE_NOOP("v4::window::CommandLine", "a failure ended a run");
constexpr const char* kExitRefusedText =
    QT_TRANSLATE_NOOP("v4::window::CommandLine", "the program refused to start");
constexpr const char* kExitStoppedText =
    QT_TRANSLATE_NOOP("v4::window::CommandLine", "the last run was stopped before its end");

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv,
                                     const WindowTranslation& translation, std::ostream& out,
                                     std::ostream& err) {
  auto text = [&](const char* source) { return translation.Text(kContext, source); };
  auto utf8 = [&](const char* source) { return text(source).toStdString(); };

  CLI::App app{utf8(kDescription), "v4convert"};
  app.get_formatter()->label("Usage", utf8(kUsage));
  app.get_formatter()->label("OPTIONS", utf8(kOptionsLabel));
  // Options take their group from these defaults when they are created, so this comes before the
  // help and version flags are set.
  app.option_defaults()->group(utf8(kOptionsGroup));
  app.set_help_flag("-h,--help", utf8(kHelp));
  app.set_version_flag("--version", std::string("v4convert ") + V4CONVERT_VERSION, utf8(kVersion));
  const QString settings =
      text(kSettings).arg(QFile::decodeName(QByteArray::fromStdString(SettingsDirectoryName())));
  QString footer = settings + "\n\n" + text(kExitStatus);
  for (const auto& [status, meaning] :
       {std::pair{0, kExitDone}, std::pair{kExitFailure, kExitFailed},
        std::pair{kExitRefused, kExitRefusedText}, std::pair{kExitStopped, kExitStoppedText}}) {
    // The width of -3 pads the status on the right to three columns, so that the meanings line up:
    // 0 takes two spaces more than 130.
    footer += QString("\n  %1  %2").arg(status, -3).arg(text(meaning));
  }
  app.footer(footer.toStdString());
  // What is not ours is the toolkit's.
  app.allow_extras();
  // CLI11 reports --help and --version by exception too, so both come through the handler below
  // along with real errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version text goes to `out` with status 0, an error message to `err` with a nonzero
    // code of CLI11's own, which is folded into kExitRefused.
    const int status = app.exit(error, out, err);
    return status == 0 ? 0 : kExitRefused;
  }
  return std::nullopt;
}

}  // namespace v4::window
