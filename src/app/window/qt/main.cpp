// v4convert: the conversion run driven from the system's one window.
//
//   v4convert [--help | --version]
//
// The settings ("Patdat32.ini", "Patdat.ini") are read from the window's settings folder:
// $XDG_CONFIG_HOME/v4convert, or ~/.config/v4convert, on Linux. $V4CONVERT_JOBS sets the data
// sets a run converts at once (see WindowJobs). Exit status: 0 after Exit, 1 when a
// failure ended a run, 2 when the program refused to start (no new pattern-data directory set), 130
// when the last run was stopped (Exit or closing the window during it).

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <optional>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/window/drive_list.hpp"
#include "app/window/folder_history.hpp"
#include "app/window/qt/command_line.hpp"
#include "app/window/qt/drive_volumes.hpp"
#include "app/window/qt/folder_chooser.hpp"
#include "app/window/qt/ini_folder_history.hpp"
#include "app/window/qt/main_window.hpp"
#include "app/window/qt/message_boxes.hpp"
#include "app/window/qt/settings_location.hpp"
#include "app/window/qt/translation.hpp"
#include "app/window/qt/window_start.hpp"
#include "app/window/window_behaviour.hpp"
#include "io/messages.hpp"
#include "run/undo_recorder.hpp"

namespace {

// True when the program was started from a terminal, which then hears how far a run got when
// the window is closed during it.
bool StartedFromATerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  v4::window::WindowTranslation translation;
  if (const std::optional<int> status =
          v4::window::AnswerCommandLine(argc, argv, translation, std::cout, std::cerr)) {
    return *status;
  }
  QApplication application(argc, argv);
  // The toolkit has taken the user's locale for every category; the conversion's numbers are
  // independent of it, and LC_NUMERIC goes back to "C" all the same so that nothing can follow
  // a comma as decimal separator. The core's messages follow the locale.
  std::setlocale(LC_NUMERIC, "C");
  v4::InitMessages();
  translation.Install();
  QApplication::setApplicationName("v4convert");
  QApplication::setApplicationVersion(V4CONVERT_VERSION);
  QApplication::setWindowIcon(v4::window::ProgramIcon());
  QGuiApplication::setDesktopFileName(QString::fromUtf8(v4::window::kDesktopEntryName));
  // The window says when the program ends, and with which status.
  QApplication::setQuitOnLastWindowClosed(false);

  v4::window::DialogPresenter messages;
  v4::window::DialogFolderChooser chooser;
  // Each run's changes are kept to be taken back (v4convert-cli --undo).
  v4::UndoRecorder undo(v4::SystemFileSystem());
  v4::ConversionState state(undo);
  state.undoSink = &undo;
  state.settingsDir = v4::window::SettingsDirectory(v4::SystemFileSystem());
  v4::window::IniFolderHistoryStore history_store(
      v4::window::WindowSettingsFile(state.settingsDir));
  v4::window::FolderHistory history(history_store);
  const std::vector<std::string> used_before = history.Folders();
  std::vector<v4::window::DriveEntry> drives = v4::window::ListDrives(used_before);
  const int current_drive =
      v4::window::StartDriveIndex(drives, used_before, v4::window::HomeFolder());
  v4::window::StartedWindow started = v4::window::StartWindow(
      state,
      {messages, chooser, history, StartedFromATerminal() ? &std::cerr : nullptr,
       v4::window::WindowJobs(), std::nullopt},
      std::move(drives), current_drive);
  if (!started.window) return started.exitStatus;

  QObject::connect(started.window.get(), &v4::window::MainWindow::ProgramEnded, &application,
                   [](int exit_status) { QCoreApplication::exit(exit_status); });
  started.window->show();
  return QApplication::exec();
}
