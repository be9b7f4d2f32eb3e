#pragma once

#include <memory>
#include <vector>

#include "app/window/drive_list.hpp"
#include "app/window/main_window.hpp"
#include "app/window/message_boxes.hpp"
#include "state/conversion_state.hpp"

namespace v4::window {

struct StartedWindow {
  std::unique_ptr<MainWindow> window;  // null when the program ends before it is shown
  int exitStatus = 0;                  // the program's exit status when there is no window
};

// Exit statuses, the same as the command-line front end's.
inline constexpr int kExitFailure = 1;    // a failure ended the run
inline constexpr int kExitRefused = 2;    // the program refused to start
inline constexpr int kExitStopped = 130;  // the last run was stopped before its end

// Start-up before the window is first shown: reads both settings files of state.settingsDir
// and loads the reference tables. Without the new pattern-data directory's setting the refusal
// message is shown and no window is made; the program then ends with kExitRefused.
StartedWindow StartWindow(ConversionState& state, WindowServices services,
                          std::vector<DriveEntry> drives, int current_drive);

}  // namespace v4::window
