// v4convert-screenshot: renders the window into PNG files, offscreen, so that anyone can look
// at it without a display.
//
//   v4convert-screenshot OUTPUT_FOLDER
//
// Writes four pictures of the window, each with its caption drawn above it as a title bar:
// "v4convert.png" as it opens, "v4convert-drive-list.png" with the drive list open,
// "v4convert-running.png" while a run searches the drive, and "v4convert-finished.png" with
// the outcome in the message line. The window's own texts follow the locale, as the program's. The
// run is a real one over the selected drive, but the drive is shown to it as empty, so nothing is
// read or written.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "app/window/drive_list.hpp"
#include "app/window/folder_history.hpp"
#include "app/window/qt/drive_volumes.hpp"
#include "app/window/qt/folder_chooser.hpp"
#include "app/window/qt/ini_folder_history.hpp"
#include "app/window/qt/main_window.hpp"
#include "app/window/qt/message_boxes.hpp"
#include "app/window/qt/translation.hpp"
#include "io/errors.hpp"
#include "io/forwarding_file_system.hpp"
#include "io/messages.hpp"

namespace {

// The real file system, except that every folder lists empty, and the first listing after Arm()
// waits until Release(), so that the window can be pictured during the run.
class EmptyDriveFileSystem : public v4::ForwardingFileSystem {
 public:
  explicit EmptyDriveFileSystem(v4::FileSystem& real) : ForwardingFileSystem(real) {}

  void Arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::vector<v4::DirectoryEntry> List(const std::string&) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !armed_ || released_; });
    return {};
  }
  std::unique_ptr<v4::OutputFile> OpenWrite(const std::string& path, v4::WriteMode) override {
    Refuse(path);
  }
  std::unique_ptr<v4::OutputFile> OpenWriteKeeping(const std::string& path, std::int64_t) override {
    Refuse(path);
  }
  void Rename(const std::string& from, const std::string&) override { Refuse(from); }
  void Remove(const std::string& path) override { Refuse(path); }
  void SyncDirectory(const std::string&) override {}
  void CreateDirectories(const std::string& path) override { Refuse(path); }

 private:
  [[noreturn]] static void Refuse(const std::string& path) {
    throw v4::ConversionError("the screenshot does not change " + path);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool released_ = false;
};

class NoMessages : public v4::window::MessagePresenter {
 public:
  void Show(QWidget*, v4::window::MessageIcon, const QString& text) override {
    std::fprintf(stderr, "v4convert-screenshot: message: %s\n", text.toUtf8().constData());
  }
  bool Ask(QWidget* parent, v4::window::MessageIcon icon, const QString& text,
           const QString&) override {
    Show(parent, icon, text);
    return false;
  }
};

class NoChoice : public v4::window::FolderChooser {
 public:
  std::optional<QString> Choose(QWidget*, const QString&) override { return std::nullopt; }
};

// The window's picture under a title bar that carries its caption, with `popup` (a list opened
// over it) drawn where it lies.
QImage WithCaption(QWidget& window, QWidget* popup = nullptr) {
  const QPixmap inside = window.grab();
  QFont caption_font = window.font();
  caption_font.setBold(true);
  const int bar = QFontMetrics(caption_font).height() + 10;
  QImage image(inside.width(), inside.height() + bar, QImage::Format_RGB32);
  image.fill(QColor(0x1F, 0x3A, 0x6E));
  QPainter painter(&image);
  painter.setFont(caption_font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(8, 0, image.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.drawPixmap(0, bar, inside);
  if (popup != nullptr) {
    const QPoint place = popup->mapToGlobal(QPoint()) - window.mapToGlobal(QPoint());
    painter.drawPixmap(place + QPoint(0, bar), popup->grab());
  }
  return image;
}

// Lets the window work for `ms` milliseconds, or until `done` holds.
template <typename Done>
bool WaitFor(Done done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

bool Save(QWidget& window, const QString& folder, const QString& name, QWidget* popup = nullptr) {
  const QString path = folder + "/" + name;
  if (!WithCaption(window, popup).save(path, "PNG")) {
    std::fprintf(stderr, "v4convert-screenshot: cannot write %s\n", path.toUtf8().constData());
    return false;
  }
  std::printf("%s\n", path.toUtf8().constData());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  v4::window::WindowTranslation translation;
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  v4::InitMessages();
  translation.Install();
  if (argc != 2) {
    std::fprintf(stderr, "usage: v4convert-screenshot OUTPUT_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "v4convert-screenshot: cannot create %s\n", argv[1]);
    return 1;
  }

  EmptyDriveFileSystem file_system(v4::SystemFileSystem());
  v4::ConversionState state(file_system);
  NoMessages messages;
  NoChoice chooser;
  // The run is recorded in a history of its own, not in the user's.
  QTemporaryDir history_folder;
  v4::window::IniFolderHistoryStore history_store(
      QFile::encodeName(history_folder.filePath("window.ini")).toStdString());
  v4::window::FolderHistory history(history_store);
  std::vector<v4::window::DriveEntry> drives = v4::window::ListDrives({});
  const int current = v4::window::StartDriveIndex(drives, {}, v4::window::HomeFolder());
  v4::window::MainWindow window(state, {messages, chooser, history, nullptr, 1, std::nullopt},
                                std::move(drives), current);
  window.show();
  WaitFor([] { return false; }, 300);

  bool saved = Save(window, folder, "v4convert.png");
  auto* drive_list = window.findChild<QComboBox*>("Drive2");
  drive_list->showPopup();
  WaitFor([] { return false; }, 300);
  saved = Save(window, folder, "v4convert-drive-list.png", drive_list->view()->window()) && saved;
  drive_list->hidePopup();
  window.findChild<QWidget*>("Command1")->setFocus();
  file_system.Arm();
  QMetaObject::invokeMethod(window.findChild<QObject*>("Command1"), "click");
  WaitFor([] { return false; }, 300);
  saved = Save(window, folder, "v4convert-running.png") && saved;
  file_system.Release();
  if (!WaitFor([&] { return !window.IsRunning(); }, 10000)) return 1;
  saved = Save(window, folder, "v4convert-finished.png") && saved;
  return saved ? 0 : 1;
}
