#include "app/window/qt/main_window.hpp"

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
#include <optional>

#include "app/window/qt/drive_volumes.hpp"
#include "app/window/text_fit.hpp"
#include "run/messages.hpp"

namespace v4::window {

using namespace layout;

namespace {

QColor Colour(const Rgb& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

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
  QStringList families;
  const QStringList installed = QFontDatabase::families();
  for (const char* family : kJapaneseFonts) {
    if (installed.contains(QString::fromUtf8(family), Qt::CaseInsensitive)) {
      families << QString::fromUtf8(family);
    }
  }
  families << font.family();
  font.setFamilies(families);
  font.setPointSizeF(kFontPointSize);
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

// Whether a text fits `width` pixels in `metrics`.
FitsWidth FitsIn(const QFontMetrics& metrics, int width) {
  return [metrics, width](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromUtf8(text)) <= width;
  };
}

// Drive2. Its entries are folder paths, which may be far longer than the list is wide: each is
// shortened at its start (PathFittingAtStart), keeping the end that tells paths apart, and
// carries its full text as tooltip.
class DriveListBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

  void InsertEntry(int index, const QString& full_text) {
    insertItem(index, QString::fromUtf8(PathFittingAtStart(full_text.toStdString(),
                                                           FitsIn(fontMetrics(), TextWidth()))));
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

MainWindow::MainWindow(ConversionState& state, WindowServices services,
                       std::vector<DriveEntry> drives, int current_drive)
    : messages_(services.messages), chooser_(services.chooser) {
  behaviour_ = std::make_unique<WindowBehaviour>(
      state, *this,
      WindowSetup{services.history, services.console, services.jobs, std::move(drives),
                  current_drive, HomeFolder()});
  setObjectName("Form1");
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  if (services.screen) {
    dotsPerInch_ = services.screen->dotsPerInch;
    available_ = services.screen->available;
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    dotsPerInch_ = screen->logicalDotsPerInchX();
    available_ = screen->availableGeometry();
  }
  // A window larger than the screen is drawn smaller as a whole, font and all.
  scale_ = FitScale(dotsPerInch_, available_.width(), available_.height());
  QFont font = WindowFont();
  if (scale_ < 1.0) font.setPointSizeF(kFontPointSize * scale_);
  setFont(font);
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

  behaviour_->Open();
  connect(drive2_, &QComboBox::currentIndexChanged, this, &MainWindow::DriveChanged);
  connect(command1_, &QPushButton::clicked, this, [this] { behaviour_->Execute(); });
  connect(command2_, &QPushButton::clicked, this, [this] { behaviour_->Exit(); });
  connect(picture1_, &BackgroundPicture::BackgroundMouseMove, this,
          [this] { behaviour_->BackgroundMouseMove(); });
  connect(progressTimer_, &QTimer::timeout, this, [this] { behaviour_->PollRun(); });
}

MainWindow::~MainWindow() {
  behaviour_.reset();  // stops a run still going on and waits for it
}

int MainWindow::Pixels(int twips) const {
  return static_cast<int>(std::lround(twips * dotsPerInch_ * scale_ / 1440.0));
}

QRect MainWindow::Pixels(const layout::TwipsRect& twips) const {
  return {Pixels(twips.left), Pixels(twips.top), Pixels(twips.width), Pixels(twips.height)};
}

void MainWindow::BuildControls() {
  picture1_ = new BackgroundPicture(this);
  picture1_->setObjectName("Picture1");
  FillBackground(picture1_, Colour(kLightGrey));
  picture1_->setGeometry(Pixels(kPicture1));

  frame3_ = new CaptionFrame(QString::fromUtf8(kFrame3Caption), picture1_);
  frame3_->setObjectName("Frame3");
  FillBackground(frame3_, Colour(kLightGrey));
  frame3_->setGeometry(Pixels(kFrame3));

  label3_ = new QLabel(frame3_);
  label3_->setObjectName("Label3");
  // Light grey like its frame; it lets the frame paint its background, so that it never covers
  // the lower edge of the frame's caption just above it.
  FillBackground(label3_, Colour(kLightGrey));
  label3_->setAutoFillBackground(false);
  label3_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The old window's caption font fitted above the message line; a taller one would reach two
  // rows into it. The line then begins right below the caption, and its lower edge stays.
  QRect label_place = Pixels(kLabel3);
  label_place.setTop(std::max(label_place.top(), frame3_->CaptionBottom()));
  label3_->setGeometry(label_place);
  linePlace_ = label_place;
  // A message too long for the line wraps over the frame's whole height below the caption.
  wrappedPlace_ = QRect(label_place.left(), frame3_->CaptionBottom() + 1, label_place.width(),
                        frame3_->height() - 4 - frame3_->CaptionBottom());

  const QColor window_colour = palette().color(QPalette::Base);
  command1_ = new QPushButton(QString::fromUtf8(kCommand1Caption), picture1_);
  command1_->setObjectName("Command1");
  command1_->setGeometry(Pixels(kCommand1));
  command2_ = new QPushButton(QString::fromUtf8(kCommand2Caption), picture1_);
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

  frame2_ = new CaptionFrame(QString::fromUtf8(kFrame2Caption), picture1_);
  frame2_->setObjectName("Frame2");
  FillBackground(frame2_, Colour(kLightGrey));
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
  runProgress_->setFormat(QString::fromUtf8(kRunProgressFormat));
  runProgress_->setGeometry(Pixels(kRunProgress));
  runProgress_->hide();

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressIntervalMs);
}

void MainWindow::CentreOnScreen() {
  if (available_.isEmpty()) return;
  const QRect area = available_;
  const int width = Pixels(kForm1.width);
  const int height = Pixels(kForm1.height);
  move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
}

void MainWindow::DriveChanged(int index) {
  if (index != drive2_->count() - 1) {
    drive2_->setToolTip(drive2_->currentData(Qt::ToolTipRole).toString());
  }
  if (behaviour_->DriveSelected(index)) {
    // Once the list has closed: the chooser is a window of its own.
    QTimer::singleShot(0, this, [this] { behaviour_->ChooseFolder(); });
  }
}

QWidget* MainWindow::ControlWidget(Control control) const {
  switch (control) {
    case Control::kExecute:
      return command1_;
    case Control::kExit:
      return command2_;
    case Control::kDriveList:
      return drive2_;
    case Control::kBackground:
      return picture1_;
  }
  return picture1_;
}

void MainWindow::ShowMessage(MessageIcon icon, const std::string& text) {
  messages_.Show(this, icon, FromUtf8(text));
}

void MainWindow::SetMessageLine(const std::string& text) {
  const QString whole = FromUtf8(text);
  QFont font = this->font();
  QRect place = linePlace_;
  bool wrapped = false;
  QString shown = whole;
  if (QFontMetrics(font).horizontalAdvance(whole) > place.width()) {
    // Too long for the line: it wraps over the frame's height, in a smaller font as far as it
    // needs; at the smallest its quoted path is shortened (MessageFitting) so that its words
    // all show. The whole text is then the line's tooltip.
    place = wrappedPlace_;
    wrapped = true;
    const double smallest = std::min(kSmallestMessagePointSize, font.pointSizeF());
    for (double size = font.pointSizeF();; size = std::max(smallest, size - 0.5)) {
      font.setPointSizeF(size);
      const QFontMetrics metrics(font);
      auto fits = [&](const std::string& candidate) {
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, place.width(), 1 << 20),
                                 Qt::AlignLeft | Qt::TextWordWrap, QString::fromUtf8(candidate));
        return needed.width() <= place.width() && needed.height() <= place.height();
      };
      if (fits(text)) break;
      if (size <= smallest) {
        shown = FromUtf8(MessageFitting(text, fits));
        break;
      }
    }
  }
  label3_->setFont(font);
  label3_->setWordWrap(wrapped);
  label3_->setGeometry(place);
  if (label3_->text() != shown) label3_->setText(shown);
  const QString tip = wrapped ? whole : QString();
  if (label3_->toolTip() != tip) label3_->setToolTip(tip);
}

void MainWindow::SetDriveList(const std::vector<std::string>& folders,
                              const std::string& chooser_entry, int selected) {
  const QSignalBlocker quiet(drive2_);
  drive2_->clear();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    drive2_->InsertEntry(static_cast<int>(i), FromUtf8(folders[i]));
  }
  drive2_->addItem(FromUtf8(chooser_entry));
  drive2_->setCurrentIndex(selected);
  drive2_->setToolTip(drive2_->currentData(Qt::ToolTipRole).toString());
}

void MainWindow::EnableControl(Control control, bool enabled) {
  ControlWidget(control)->setEnabled(enabled);
}

void MainWindow::FocusControl(Control control) {
  ControlWidget(control)->setFocus(Qt::OtherFocusReason);
}

void MainWindow::SetBusy(bool busy) {
  if (busy) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
}

void MainWindow::ShowRunProgress(bool shown) {
  if (shown) {
    runProgress_->setRange(0, 0);  // a busy bar until the search has counted the data sets
    runProgress_->show();
    runFolder_->show();
  } else {
    runProgress_->hide();
    runFolder_->hide();
    runProgress_->reset();
  }
}

void MainWindow::SetRunProgress(const RunProgressView& progress) {
  if (progress.counted) {
    runProgress_->setRange(0, static_cast<int>(progress.found));
    runProgress_->setValue(static_cast<int>(progress.done));
  }
  const QString folder = FromUtf8(progress.folder);
  runFolder_->setText(
      runFolder_->fontMetrics().elidedText(folder, Qt::ElideMiddle, runFolder_->width()));
}

void MainWindow::SetPolling(bool on) {
  if (on) {
    progressTimer_->start();
  } else {
    progressTimer_->stop();
  }
}

std::optional<std::string> MainWindow::ChooseFolder(const std::string& start) {
  const std::optional<QString> chosen =
      chooser_.Choose(this, QFile::decodeName(QByteArray::fromStdString(start)));
  if (!chosen) return std::nullopt;
  const QString folder = QDir::cleanPath(QFileInfo(*chosen).absoluteFilePath());
  return QFile::encodeName(folder).toStdString();
}

void MainWindow::EndProgram(int exit_status) {
  ending_ = true;
  endedWith_ = exit_status;
  close();
  emit ProgramEnded(exit_status);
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

void MainWindow::closeEvent(QCloseEvent* event) {
  if (ending_) {
    event->accept();
    return;
  }
  // The behaviour ends the program now (EndProgram), or once the run has stopped.
  event->ignore();
  behaviour_->Close();
}

}  // namespace v4::window
