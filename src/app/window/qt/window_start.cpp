/*
 * Runs the start-up checks with parentless boxes and builds the window only when they give no exit
 * status. The new window is then asked whether it has already ended, so a caller gets either a
 * window or a status to exit with.
 */
#include "app/window/qt/window_start.hpp"

#include <QDir>
#include <QString>

#include "app/window/qt/drive_volumes.hpp"
#include "app/window/window_behaviour.hpp"

namespace v4::window {
namespace {

// The boxes of start-up, which come before the window and so have no parent.
class StartUpMessages : public MessageView {
 public:
  StartUpMessages(MessagePresenter& presenter, FolderChooser& chooser)
      : presenter_(presenter), chooser_(chooser) {}
  void ShowMessage(MessageIcon icon, const std::string& text) override {
    presenter_.Show(nullptr, icon, QString::fromUtf8(text));
  }
  bool AskWithChoice(MessageIcon icon, const std::string& text,
                     const std::string& choice) override {
    return presenter_.Ask(nullptr, icon, QString::fromUtf8(text), QString::fromUtf8(choice));
  }
  std::optional<std::string> ChooseFolderAtStart(const std::string& start) override {
    const std::optional<QString> chosen = chooser_.Choose(
        nullptr, start.empty() ? QString::fromStdString(HomeFolder()) : QString::fromUtf8(start));
    if (!chosen) return std::nullopt;
    // The choice is made absolute, "." and ".." and doubled separators are resolved by text alone,
    // and the system's separators are put in: "/data/a/../b/" becomes "/data/b".
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(*chosen).absolutePath())).toStdString();
  }

 private:
  MessagePresenter& presenter_;
  FolderChooser& chooser_;
};

}  // namespace

StartedWindow StartWindow(ConversionState& state, WindowServices services,
                          std::vector<DriveEntry> drives, int current_drive) {
  StartedWindow started;
  StartUpMessages messages(services.messages, services.chooser);
  // The test is whether a status is present, not its value: a status of 0 ends the program here
  // too.
  if (const std::optional<int> status = WindowBehaviour::StartUp(state, messages)) {
    started.exitStatus = *status;
    return started;
  }
  started.window = std::make_unique<MainWindow>(state, services, std::move(drives), current_drive);
  // Start-up failed as the window opened: the box has said why, and there is no window.
  if (const std::optional<int> ended = started.window->EndedWith()) {
    // `ended` is a copy, so the status outlives the window destroyed here.
    started.window.reset();
    started.exitStatus = *ended;
  }
  return started;
}

QIcon ProgramIcon() {
  QIcon icon;
  const QDir icons(QStringLiteral(":/icons"));
  // entryList gives bare names, so filePath puts the folder back in front.
  for (const QString& name : icons.entryList(QDir::Files)) icon.addFile(icons.filePath(name));
  return icon;
}

}  // namespace v4::window
