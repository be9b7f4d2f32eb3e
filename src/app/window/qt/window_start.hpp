#pragma once

#include <QIcon>
#include <memory>
#include <vector>

#include "app/window/drive_list.hpp"
#include "app/window/qt/main_window.hpp"
#include "state/conversion_state.hpp"

namespace v4::window {

struct StartedWindow {
  std::unique_ptr<MainWindow> window;  // null when the program ends before it is shown
  int exitStatus = 0;                  // the program's exit status when there is no window
};

// WindowBehaviour::StartUp with the message boxes of `services`, then the window, not yet
// shown. When start-up refuses, no window is made; the program then ends with the exit status.
StartedWindow StartWindow(ConversionState& state, WindowServices services,
                          std::vector<DriveEntry> drives, int current_drive);

// The program's icon in each size built into the program (data/v4convert.svg rendered at build
// time), for the window's frame and the task bar.
QIcon ProgramIcon();
// The name of the program's menu entry, "v4convert.desktop", without ".desktop": a desktop that
// knows windows by it shows the entry's icon and name for the window.
inline constexpr const char* kDesktopEntryName = "v4convert";

}  // namespace v4::window
