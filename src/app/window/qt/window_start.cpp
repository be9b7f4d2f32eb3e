#include "app/window/qt/window_start.hpp"

#include <QDir>
#include <QString>

#include "app/window/window_behaviour.hpp"

namespace v4::window {
namespace {

// The boxes of start-up, which come before the window and so have no parent.
class StartUpMessages : public MessageView {
 public:
  explicit StartUpMessages(MessagePresenter& presenter) : presenter_(presenter) {}
  void ShowMessage(MessageIcon icon, const std::string& text) override {
    presenter_.Show(nullptr, icon, QString::fromUtf8(text));
  }

 private:
  MessagePresenter& presenter_;
};

}  // namespace

StartedWindow StartWindow(ConversionState& state, WindowServices services,
                          std::vector<DriveEntry> drives, int current_drive) {
  StartedWindow started;
  StartUpMessages messages(services.messages);
  if (const std::optional<int> status = WindowBehaviour::StartUp(state, messages)) {
    started.exitStatus = *status;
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

}  // namespace v4::window
