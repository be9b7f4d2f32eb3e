#include "app/window/main_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>

#include "app/conversion_run.hpp"
#include "app/messages.hpp"
#include "app/pattern_dir_lock.hpp"
#include "app/startup.hpp"
#include "app/window/window_start.hpp"
#include "io/errors.hpp"
#include "io/messages.hpp"

namespace v4::window {
namespace {

// The layout as the old window was designed, in twips (1/1440 inch) relative to the containing
// control: 15 twips are one pixel at 96 dots per inch.
// Form1: the designed place gives way to centring; its size, the outer one, is centred.
constexpr TwipsRect kForm1{1860, 2055, 9090, 6495};
constexpr TwipsRect kPicture1{0, 0, 9075, 6495};
constexpr TwipsRect kFrame3{240, 4740, 8475, 675};
constexpr TwipsRect kLabel3{180, 240, 8175, 315};
constexpr TwipsRect kCommand1{2520, 5580, 1935, 555};
constexpr TwipsRect kCommand2{5190, 5580, 2055, 555};
constexpr TwipsRect kFrame2{3000, 1320, 3135, 1635};
constexpr TwipsRect kDrive2{240, 630, 2595, 390};
// The progress of a run, in the empty band between the drive frame and the message frame.
constexpr TwipsRect kRunFolder{240, 3360, 8475, 315};
constexpr TwipsRect kRunProgress{240, 3780, 8475, 360};

const QColor kLightGrey(0xC0, 0xC0, 0xC0);

constexpr int kProgressIntervalMs = 100;

// Entries the drive list's popup shows before it scrolls.
constexpr int kVisibleDrives = 15;

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text); }

void FillBackground(QWidget* control, const QColor& colour) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::Window, colour);
  control->setPalette(palette);
  control->setAutoFillBackground(true);
}

}  // namespace

QFont WindowFont() {
  QFont font = QApplication::font();
  const QStringList japanese{
      "Noto Sans CJK JP", "Noto Sans JP", "Source Han Sans JP", "IPAexGothic", "IPAGothic",
      "VL Gothic",        "TakaoGothic",  "Yu Gothic UI",       "Meiryo UI",   "MS UI Gothic"};
  QStringList families;
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : japanese) {
    if (installed.contains(family, Qt::CaseInsensitive)) families << family;
  }
  families << font.family();
  font.setFamilies(families);
  font.setPointSizeF(13.5);
  return font;
}

BackgroundPicture::BackgroundPicture(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void BackgroundPicture::mouseMoveEvent(QMouseEvent* event) {
  // A move over a control inside reaches here only when that control passes it on; it is not a
  // move over the picture box.
  if (childAt(event->position().toPoint()) == nullptr) emit BackgroundMouseMove();
  QWidget::mouseMoveEvent(event);
}

int CaptionFrame::CaptionBottom() const {
  // The letters begin one row below the top edge (see the baseline in paintEvent).
  const QRect ink = QFontMetrics(font()).tightBoundingRect(title());
  return ink.isEmpty() ? 0 : 1 + ink.height();
}

void CaptionFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const QString caption = title();
  const QRect ink = metrics.tightBoundingRect(caption);
  const int baseline = ink.isEmpty() ? metrics.ascent() : 1 - ink.top();
  const int border_top = ink.isEmpty() ? 0 : 1 + ink.height() / 2;

  const QColor background = palette().color(QPalette::Window);
  const QRect border(0, border_top, width() - 2, height() - border_top - 2);
  painter.setPen(background.darker(150));
  painter.drawRect(border);
  painter.setPen(Qt::white);
  painter.drawRect(border.translated(1, 1));

  if (caption.isEmpty()) return;
  const int left = metrics.averageCharWidth();
  const int caption_width = metrics.horizontalAdvance(caption);
  painter.fillRect(QRect(left - 2, 0, caption_width + 4, baseline + metrics.descent()), background);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(left, baseline, caption);
}

// Drive2. Its entries are folder paths, which may be far longer than the list is wide: each is
// shortened in the middle, where a path says least, and carries its full text as tooltip.
class DriveListBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

  void InsertEntry(int index, const QString& full_text) {
    insertItem(index, fontMetrics().elidedText(full_text, Qt::ElideMiddle, TextWidth()));
    setItemData(index, full_text, Qt::ToolTipRole);
  }

  // The width the closed list has for the text of its entry.
  int TextWidth() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
        .width();
  }
};

// What the run thread tells the window: the folder it is at and how many data sets are done.
// The window reads it on a timer, so a scan over a large tree does not flood the event queue.
class MainWindow::RunProgress : public RunObserver {
 public:
  struct Snapshot {
    std::string folder;
    bool converting = false;  // false while the scan goes on
    std::size_t done = 0;
    std::size_t found = 0;
    // The pattern-data directory another conversion is using while the run waits for it.
    std::string waitingFor;
  };

  void FolderScanned(const std::string& folder) override {
    std::lock_guard lock(mutex_);
    snapshot_.folder = folder;
    snapshot_.waitingFor.clear();
  }
  // The run waits (a stop still ends the wait); the message line says why.
  bool WaitingForPatternDir(const std::string& pattern_dir) override {
    std::lock_guard lock(mutex_);
    snapshot_.waitingFor = pattern_dir;
    return true;
  }
  // The folder shown is the data set begun last; with several jobs, those begun before it may
  // still be under way, so the bar counts the data sets finished.
  void DataSetStarting(std::size_t, std::size_t count, const std::string& data_set_dir) override {
    std::lock_guard lock(mutex_);
    snapshot_.folder = data_set_dir;
    snapshot_.converting = true;
    snapshot_.found = count;
  }
  void DataSetFinished(std::size_t index, std::size_t, const std::string&) override {
    std::lock_guard lock(mutex_);
    snapshot_.done = index + 1;
  }
  bool StopRequested() override {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  void RequestStop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  void Reset(const std::string& root) {
    std::lock_guard lock(mutex_);
    snapshot_ = Snapshot{};
    snapshot_.folder = root;
    stop_ = false;
  }
  Snapshot Read() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
  }

 private:
  mutable std::mutex mutex_;
  Snapshot snapshot_;
  bool stop_ = false;
};

// How a run ended: its outcome, or the message of the failure that ended it.
struct MainWindow::RunEnd {
  RunOutcome outcome;
  std::optional<std::string> failure;
};

MainWindow::MainWindow(ConversionState& state, WindowServices services,
                       std::vector<DriveEntry> drives, int current_drive)
    : state_(state),
      messages_(services.messages),
      console_(services.console),
      jobs_(services.jobs),
      chooser_(services.chooser),
      history_(services.history),
      drives_(std::move(drives)),
      progress_(std::make_unique<RunProgress>()) {
  setObjectName("Form1");
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    dotsPerInch_ = screen->logicalDotsPerInchX();
  }
  setFont(WindowFont());
  // Form1: the system's window colours.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
  setPalette(palette);
  setAutoFillBackground(true);

  BuildControls();
  // The picture box covers the whole inside of the window, as it did in the old one.
  setFixedSize(Pixels(kPicture1.width), Pixels(kPicture1.height));
  CentreOnScreen();

  for (std::size_t i = 0; i < drives_.size(); ++i) {
    drive2_->InsertEntry(static_cast<int>(i), drives_[i].text);
  }
  drive2_->addItem(tr("Select folder..."));
  if (current_drive >= ChooserIndex()) current_drive = -1;
  drive2_->setCurrentIndex(current_drive);
  drive2_->setToolTip(drive2_->currentData(Qt::ToolTipRole).toString());
  lastDriveIndex_ = current_drive;
  connect(drive2_, &QComboBox::currentIndexChanged, this, &MainWindow::DriveChanged);
  connect(command1_, &QPushButton::clicked, this, &MainWindow::Execute);
  connect(command2_, &QPushButton::clicked, this, &MainWindow::Exit);
  connect(picture1_, &BackgroundPicture::BackgroundMouseMove, this,
          &MainWindow::BackgroundMouseMove);
  connect(progressTimer_, &QTimer::timeout, this, &MainWindow::ShowProgress);

  // Start-up leaves both flags down.
  clearMessagePending_ = false;
  driveInvalid_ = false;
}

MainWindow::~MainWindow() {
  if (worker_.joinable()) {
    progress_->RequestStop();
    worker_.join();
  }
}

int MainWindow::Pixels(int twips) const {
  return static_cast<int>(std::lround(twips * dotsPerInch_ / 1440.0));
}

QRect MainWindow::Pixels(const TwipsRect& twips) const {
  return {Pixels(twips.left), Pixels(twips.top), Pixels(twips.width), Pixels(twips.height)};
}

void MainWindow::BuildControls() {
  picture1_ = new BackgroundPicture(this);
  picture1_->setObjectName("Picture1");
  FillBackground(picture1_, kLightGrey);
  picture1_->setGeometry(Pixels(kPicture1));

  frame3_ = new CaptionFrame(QStringLiteral("メッセージ"), picture1_);
  frame3_->setObjectName("Frame3");
  FillBackground(frame3_, kLightGrey);
  frame3_->setGeometry(Pixels(kFrame3));

  label3_ = new QLabel(frame3_);
  label3_->setObjectName("Label3");
  // Light grey like its frame; it lets the frame paint its background, so that it never covers
  // the lower edge of the frame's caption just above it.
  FillBackground(label3_, kLightGrey);
  label3_->setAutoFillBackground(false);
  label3_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The old window's caption font fitted above the message line; a taller one would reach two
  // rows into it. The line then begins right below the caption, and its lower edge stays.
  QRect label_place = Pixels(kLabel3);
  label_place.setTop(std::max(label_place.top(), frame3_->CaptionBottom()));
  label3_->setGeometry(label_place);

  const QColor window_colour = palette().color(QPalette::Base);
  command1_ = new QPushButton(QStringLiteral("実  行"), picture1_);
  command1_->setObjectName("Command1");
  command1_->setGeometry(Pixels(kCommand1));
  command2_ = new QPushButton(QStringLiteral("終  了"), picture1_);
  command2_->setObjectName("Command2");
  command2_->setGeometry(Pixels(kCommand2));
  for (QPushButton* button : {command1_, command2_}) {
    QPalette button_palette = button->palette();
    button_palette.setColor(QPalette::Button, window_colour);
    button->setPalette(button_palette);
    button->installEventFilter(this);  // Enter presses it, as Space does
  }
  // Access keys that leave the captions as they are: Alt+E is Execute, Alt+X is Exit.
  auto* execute_key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_E), this);
  connect(execute_key, &QShortcut::activated, command1_, &QPushButton::click);
  auto* exit_key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_X), this);
  connect(exit_key, &QShortcut::activated, command2_, &QPushButton::click);

  frame2_ = new CaptionFrame(QStringLiteral("変換元ドライブ選択"), picture1_);
  frame2_->setObjectName("Frame2");
  FillBackground(frame2_, kLightGrey);
  frame2_->setGeometry(Pixels(kFrame2));

  drive2_ = new DriveListBox(frame2_);
  drive2_->setObjectName("Drive2");
  drive2_->setGeometry(Pixels(kDrive2));
  // A list rather than a menu as popup, which some styles make as tall as the screen: it shows
  // kVisibleDrives entries and scrolls.
  drive2_->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  drive2_->setMaxVisibleItems(kVisibleDrives);

  // The progress of a run sits on the grey background and lets mouse moves through to it, so
  // the message line is cleared there as anywhere else on the background.
  runFolder_ = new QLabel(picture1_);
  runFolder_->setObjectName("RunFolder");
  runFolder_->setAttribute(Qt::WA_TransparentForMouseEvents);
  runFolder_->setGeometry(Pixels(kRunFolder));
  runFolder_->hide();
  runProgress_ = new QProgressBar(picture1_);
  runProgress_->setObjectName("RunProgress");
  runProgress_->setAttribute(Qt::WA_TransparentForMouseEvents);
  runProgress_->setFormat(QStringLiteral("%v / %m"));
  runProgress_->setGeometry(Pixels(kRunProgress));
  runProgress_->hide();

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressIntervalMs);
}

void MainWindow::CentreOnScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const int width = Pixels(kForm1.width);
  const int height = Pixels(kForm1.height);
  move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
}

std::string MainWindow::SelectedRoot() const {
  const int index = drive2_->currentIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= drives_.size()) return {};
  return drives_[static_cast<std::size_t>(index)].root;
}

void MainWindow::DriveChanged() {
  if (IsRunning()) return;  // the list is disabled then; the state belongs to the run
  const int index = drive2_->currentIndex();
  if (index == ChooserIndex()) {
    // Once the list has closed: the chooser is a window of its own.
    QTimer::singleShot(0, this, &MainWindow::ChooseFolder);
    return;
  }
  lastDriveIndex_ = index;
  drive2_->setToolTip(drive2_->currentData(Qt::ToolTipRole).toString());
  driveInvalid_ = false;
  if (!IsUsableDrive(state_.fs, SelectedRoot())) driveInvalid_ = true;
}

void MainWindow::ChooseFolder() {
  if (IsRunning() || drive2_->currentIndex() != ChooserIndex()) return;
  const std::string last =
      lastDriveIndex_ >= 0 ? drives_[static_cast<std::size_t>(lastDriveIndex_)].root : HomeFolder();
  const std::optional<QString> chosen =
      chooser_.Choose(this, QFile::decodeName(QByteArray::fromStdString(last)));
  if (!chosen) {
    drive2_->setCurrentIndex(lastDriveIndex_);  // the choice was cancelled: as before
    return;
  }
  const QString folder = QDir::cleanPath(QFileInfo(*chosen).absoluteFilePath());
  const std::string root = QFile::encodeName(folder).toStdString();
  int index = DriveIndexOf(drives_, root);
  if (index < 0) {
    // The chosen folder joins the list just above the chooser's entry.
    index = ChooserIndex();
    drives_.push_back({folder, root});
    drive2_->InsertEntry(index, folder);
  }
  drive2_->setCurrentIndex(index);
}

void MainWindow::Execute() {
  if (IsRunning()) return;
  const std::string root = SelectedRoot();
  // The drive is checked again here: it may have gone away since it was chosen.
  if (driveInvalid_ || !IsUsableDrive(state_.fs, root)) {
    driveInvalid_ = true;
    messages_.Show(this, MessageIcon::kExclamation, QString::fromUtf8(kInvalidDriveMessage));
    return;
  }
  // Nothing on a read-only drive can be converted, while the shared files elsewhere could be
  // changed for it: refused before the run writes anything (the run checks it once more).
  if (IsReadOnlyDrive(state_.fs, root)) {
    messages_.Show(this, MessageIcon::kExclamation, FromUtf8(ReadOnlyDriveMessage(root)));
    return;
  }
  history_.Use(root);
  label3_->setText(QString::fromUtf8(kProgressMessage));
  setCursor(Qt::WaitCursor);
  // Focus leaves Execute for the background, not for Exit, where the next key meant for
  // Execute would stop the run.
  picture1_->setFocus(Qt::OtherFocusReason);
  command1_->setEnabled(false);
  drive2_->setEnabled(false);
  clearMessagePending_ = true;

  progress_->Reset(root);
  runProgress_->setRange(0, 0);  // a busy bar until the scan has counted the data sets
  runProgress_->show();
  runFolder_->show();
  ShowProgress();
  progressTimer_->start();

  worker_ = std::thread([this, root] {
    RunEnd end;
    try {
      end.outcome = ConversionRun(state_, root, *progress_, jobs_);
    } catch (const std::exception& error) {
      end.failure = error.what();
    } catch (...) {
      end.failure = tr("the conversion failed for an unknown reason").toStdString();
    }
    QMetaObject::invokeMethod(
        this, [this, end] { RunEnded(end); }, Qt::QueuedConnection);
  });
}

void MainWindow::ShowProgress() {
  const RunProgress::Snapshot snapshot = progress_->Read();
  if (!stopRequested_) {
    const QString line = snapshot.waitingFor.empty()
                             ? QString::fromUtf8(kProgressMessage)
                             : FromUtf8(PatternDirBusyMessage(snapshot.waitingFor) +
                                        Tr("; waiting until it is free"));
    if (label3_->text() != line) label3_->setText(line);
  }
  if (snapshot.converting) {
    runProgress_->setRange(0, static_cast<int>(snapshot.found));
    runProgress_->setValue(static_cast<int>(snapshot.done));
  }
  const QString folder = FromUtf8(snapshot.folder);
  runFolder_->setText(
      runFolder_->fontMetrics().elidedText(folder, Qt::ElideMiddle, runFolder_->width()));
}

void MainWindow::RunEnded(const RunEnd& end) {
  worker_.join();
  progressTimer_->stop();
  runProgress_->hide();
  runFolder_->hide();
  runProgress_->reset();
  unsetCursor();
  command1_->setEnabled(true);
  drive2_->setEnabled(true);
  command1_->setFocus(Qt::OtherFocusReason);  // so that Enter or Space runs again

  if (end.failure) {
    // Files written up to the failure stay as they are; the program ends.
    messages_.Show(this, MessageIcon::kCritical, FromUtf8(*end.failure));
    exitStatus_ = kExitFailure;
    close();
    return;
  }
  command2_->setEnabled(true);
  stopRequested_ = false;
  const RunOutcome& outcome = end.outcome;
  // The program's exit status tells whether the last run was stopped before its end; what it
  // left unconverted converts at the next run.
  exitStatus_ = outcome.stopped ? kExitStopped : 0;
  const QString stopped_text =
      tr("Stopped. Data sets converted: %1 of %2.").arg(outcome.converted).arg(outcome.found);
  if (closeRequested_) {
    if (outcome.stopped && console_ != nullptr) {
      *console_ << "v4convert: " << stopped_text.toStdString() << std::endl;
    }
    close();
    return;
  }
  label3_->setText(outcome.stopped ? stopped_text : FromUtf8(outcome.resultText));
}

void MainWindow::BackgroundMouseMove() {
  if (!clearMessagePending_) return;
  label3_->clear();
  clearMessagePending_ = false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == command1_ || watched == command2_)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // A held key presses once.
      if (!key->isAutoRepeat()) static_cast<QPushButton*>(watched)->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::Exit() {
  if (IsRunning()) {
    StopRun();  // the window stays, to say how far the run got
    return;
  }
  close();
}

void MainWindow::StopRun() {
  if (stopRequested_) return;
  // The data set being converted is finished; the run stops before the next one.
  stopRequested_ = true;
  progress_->RequestStop();
  command2_->setEnabled(false);
  label3_->setText(tr("Stopping after the data set being converted..."));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (IsRunning()) {
    // The window closes once the run has stopped.
    closeRequested_ = true;
    StopRun();
    event->ignore();
    return;
  }
  event->accept();
  emit ProgramEnded(exitStatus_);
}

}  // namespace v4::window
