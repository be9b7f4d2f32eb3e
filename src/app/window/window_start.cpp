#include "app/window/window_start.hpp"

#include <QDir>
#include <QString>
#include <algorithm>
#include <charconv>
#include <exception>

#include "app/conversion_run.hpp"
#include "app/messages.hpp"
#include "app/startup.hpp"
#include "io/errors.hpp"
#include "io/process.hpp"

namespace v4::window {

StartedWindow StartWindow(ConversionState& state, WindowServices services,
                          std::vector<DriveEntry> drives, int current_drive) {
  MessagePresenter& messages = services.messages;
  StartedWindow started;
  try {
    switch (StartUp(state)) {
      case StartupResult::kNoNewPatternDir:
        messages.Show(nullptr, MessageIcon::kNone, QString::fromUtf8(kNoSettingMessage));
        started.exitStatus = kExitRefused;
        return started;
      case StartupResult::kNoNewPatternFolder:
        // Every run would fail after writing a data set's first file.
        messages.Show(
            nullptr, MessageIcon::kExclamation,
            QString::fromUtf8(NoNewPatternFolderMessage(state.fs, NewPatternFolder(state))));
        started.exitStatus = kExitRefused;
        return started;
      case StartupResult::kReady:
        break;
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

QIcon ProgramIcon() {
  QIcon icon;
  const QDir icons(QStringLiteral(":/icons"));
  for (const QString& name : icons.entryList(QDir::Files)) icon.addFile(icons.filePath(name));
  return icon;
}

unsigned JobsFromSetting(const std::optional<std::string>& setting) {
  if (setting && !setting->empty() &&
      std::all_of(setting->begin(), setting->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    unsigned jobs = 0;
    const char* end = setting->data() + setting->size();
    auto [at, error] = std::from_chars(setting->data(), end, jobs);
    if (error == std::errc() && at == end && jobs >= 1 && jobs <= kMostJobs) return jobs;
  }
  return DefaultJobs();
}

unsigned WindowJobs() { return JobsFromSetting(EnvironmentValue(kJobsVariable)); }

}  // namespace v4::window
