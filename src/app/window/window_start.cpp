#include "app/window/window_start.hpp"

#include <exception>

#include "app/messages.hpp"
#include "app/startup.hpp"
#include "io/errors.hpp"

namespace v4::window {

StartedWindow StartWindow(ConversionState& state, WindowServices services,
                          std::vector<DriveEntry> drives, int current_drive) {
  MessagePresenter& messages = services.messages;
  StartedWindow started;
  try {
    if (StartUp(state) == StartupResult::kNoNewPatternDir) {
      messages.Show(nullptr, MessageIcon::kNone, QString::fromUtf8(kNoSettingMessage));
      started.exitStatus = kExitRefused;
      return started;
    }
  } catch (const std::exception& error) {
    // Settling an unfinished change of the shared reference files failed (or the system itself
    // did: memory, the code page tables): the tables cannot be trusted, so the program ends as
    // after a failed run.
    messages.Show(nullptr, MessageIcon::kCritical, QString::fromUtf8(error.what()));
    started.exitStatus = kExitFailure;
    return started;
  }
  started.window = std::make_unique<MainWindow>(state, services, std::move(drives), current_drive);
  return started;
}

}  // namespace v4::window
