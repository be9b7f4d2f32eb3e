// v4convert.exe: the conversion run driven from the system's one window, on Win32.
//
//   v4convert.exe [--version]
//
// The settings ("Patdat32.ini", "Patdat.ini") and the folders used before ("window.ini") are
// in %APPDATA%\v4convert. %V4CONVERT_JOBS% sets the data sets a run converts at once (see
// WindowJobs). Exit status: 0 after Exit, 1 when a failure ended a run, 2 when the program
// refused to start (no new pattern-data directory set), 130 when the last run was stopped
// (Exit or closing the window during it).

#include "app/window/win32/platform.hpp"
// after <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "app/window/drive_list.hpp"
#include "app/window/folder_history.hpp"
#include "app/window/win32/form1.hpp"
#include "app/window/win32/ini_folder_history.hpp"
#include "app/window/window_behaviour.hpp"
#include "io/messages.hpp"
#include "run/undo_recorder.hpp"

namespace {

// A program without a console answers --version on the standard output it was given (a pipe
// or a file), or on the console of the program that started it.
void PrintVersion() {
  const std::string line = std::string("v4convert ") + V4CONVERT_VERSION + "\n";
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  }
  DWORD written = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    ::WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
}

// COM for the folder chooser, on the window's thread, for the program's life.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (ok_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool ok_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  int argc = 0;
  if (LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc)) {
    const bool version = argc > 1 && std::wstring(argv[1]) == L"--version";
    ::LocalFree(argv);
    if (version) {
      PrintVersion();
      return 0;
    }
  }
  // A drive without its medium is passed over, not asked for in a box of the system's.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  ComApartment com;
  v4::InitMessages();

  namespace win32 = v4::window::win32;
  // Each run's changes are kept to be taken back (v4convert-cli --undo).
  v4::UndoRecorder undo(v4::SystemFileSystem());
  v4::ConversionState state(undo);
  state.undoSink = &undo;
  state.settingsDir = win32::SettingsDirectory(v4::SystemFileSystem());
  win32::IniFolderHistoryStore history_store(v4::SystemFileSystem(),
                                             win32::WindowSettingsFile(state.settingsDir));
  v4::window::FolderHistory history(history_store);
  const std::vector<std::string> used_before = history.Folders();
  const std::string home = win32::HomeFolder();
  std::vector<v4::window::DriveEntry> drives =
      v4::window::MergeDriveList(win32::LogicalDrives(), home, used_before, v4::SystemFileSystem());
  const int current_drive = v4::window::StartDriveIndex(drives, used_before, home);

  win32::StartUpMessages start_up_messages;
  if (const std::optional<int> status =
          v4::window::WindowBehaviour::StartUp(state, start_up_messages)) {
    return *status;
  }
  win32::Form1 form(
      instance, state,
      {history, nullptr, v4::window::WindowJobs(), std::move(drives), current_drive, home});
  if (!form.Open(show_command)) return v4::window::kExitFailure;
  return form.Run();
}
