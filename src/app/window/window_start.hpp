#pragma once

#include <QIcon>
#include <memory>
#include <optional>
#include <string>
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
// and loads the reference tables. Without the new pattern-data directory's setting, or when the
// folder it names is not there, the refusal message is shown and no window is made; the program
// then ends with kExitRefused.
StartedWindow StartWindow(ConversionState& state, WindowServices services,
                          std::vector<DriveEntry> drives, int current_drive);

// The program's icon in each size built into the program (data/v4convert.svg rendered at build
// time), for the window's frame and the task bar.
QIcon ProgramIcon();
// The name of the program's menu entry, "v4convert.desktop", without ".desktop": a desktop that
// knows windows by it shows the entry's icon and name for the window.
inline constexpr const char* kDesktopEntryName = "v4convert";

// The environment variable that sets the data sets the window's runs convert at once.
inline constexpr const char* kJobsVariable = "V4CONVERT_JOBS";

// The jobs the setting gives: a whole number from 1 to kMostJobs as it stands, else (no setting,
// or one that is not such a number) DefaultJobs(), as for the command line.
unsigned JobsFromSetting(const std::optional<std::string>& setting);
// JobsFromSetting of $V4CONVERT_JOBS.
unsigned WindowJobs();

}  // namespace v4::window
