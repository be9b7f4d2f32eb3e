#pragma once

#include <QFont>
#include <QGroupBox>
#include <QString>
#include <QWidget>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/window/drive_list.hpp"
#include "app/window/folder_chooser.hpp"
#include "app/window/folder_history.hpp"
#include "app/window/message_boxes.hpp"
#include "state/conversion_state.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace v4::window {

// A place in the old window's layout, in twips (1/1440 inch) relative to the containing control.
struct TwipsRect {
  int left, top, width, height;
};

// The font of every control: a Japanese UI font at 13.5 points, or the system font where none
// is installed.
QFont WindowFont();

// Picture1, the grey picture box that holds every other control. It reports the mouse moves
// that are over itself, not over one of the controls inside it.
class BackgroundPicture : public QWidget {
  Q_OBJECT
 public:
  explicit BackgroundPicture(QWidget* parent);

 signals:
  void BackgroundMouseMove();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
};

// A frame as the old window drew it: the caption's letters begin at the top edge, and the etched
// border runs through the middle of the caption. (A group box of the toolkit puts its title
// above the border, which would cover the controls that the layout places close below it.)
class CaptionFrame : public QGroupBox {
  Q_OBJECT
 public:
  CaptionFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

  // The first row below the caption's letters (0 without a caption). A control placed inside
  // the frame higher than this would cover the lower edge of the caption.
  int CaptionBottom() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// What the window needs from beyond itself; tests stand in for each.
struct WindowServices {
  MessagePresenter& messages;
  FolderChooser& chooser;
  FolderHistory& history;  // the folders runs were started on
  // The terminal the program was started from (its stderr), or null: where the window, when
  // closed during a run, says how far the run got.
  std::ostream* console = nullptr;
  // The data sets a run converts at once (see ConversionRun); the program takes WindowJobs().
  unsigned jobs = 1;
};

class DriveListBox;

// Form1, the system's one window: the drive list, Execute, Exit and the message line.
//
// The conversion run goes on a thread of its own so that the window keeps repainting. While it
// runs the ConversionState belongs to that thread alone: the window does not touch it until the
// run has ended, and learns of the run's progress only through the run's observer.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // `state` has been through start-up. `current_drive` is the entry of `drives` selected at
  // start (-1 for none). The drive list shows `drives` and, last, the entry that opens the
  // folder chooser.
  MainWindow(ConversionState& state, WindowServices services, std::vector<DriveEntry> drives,
             int current_drive);
  ~MainWindow() override;

  bool IsRunning() const { return worker_.joinable(); }
  bool DriveInvalid() const { return driveInvalid_; }
  bool ClearMessagePending() const { return clearMessagePending_; }

 signals:
  // The program ends with this exit status: 0 after Exit, 1 after a failure ended a run, 130
  // when the last run was stopped before its end.
  void ProgramEnded(int exit_status);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct RunEnd;
  class RunProgress;

  void BuildControls();
  void CentreOnScreen();
  int Pixels(int twips) const;
  QRect Pixels(const TwipsRect& twips) const;

  void DriveChanged();  // Drive2 Change: the drive check
  void ChooseFolder();  // the last entry of Drive2: the folder chooser
  int ChooserIndex() const { return static_cast<int>(drives_.size()); }
  void Execute();  // Command1 Click: the conversion run
  void Exit();     // Command2 Click: stops a run, or ends the program
  void StopRun();
  void BackgroundMouseMove();  // Picture1 MouseMove
  void ShowProgress();
  void RunEnded(const RunEnd& end);
  std::string SelectedRoot() const;

  ConversionState& state_;
  MessagePresenter& messages_;
  std::ostream* console_;
  unsigned jobs_;
  FolderChooser& chooser_;
  FolderHistory& history_;
  std::vector<DriveEntry> drives_;
  int lastDriveIndex_ = -1;  // the entry selected before the folder chooser's
  double dotsPerInch_ = 96.0;

  BackgroundPicture* picture1_ = nullptr;
  CaptionFrame* frame3_ = nullptr;
  QLabel* label3_ = nullptr;
  QPushButton* command1_ = nullptr;
  QPushButton* command2_ = nullptr;
  CaptionFrame* frame2_ = nullptr;
  DriveListBox* drive2_ = nullptr;
  QLabel* runFolder_ = nullptr;
  QProgressBar* runProgress_ = nullptr;
  QTimer* progressTimer_ = nullptr;

  bool driveInvalid_ = false;
  bool clearMessagePending_ = false;
  bool stopRequested_ = false;   // Exit or close during a run: stop before the next data set
  bool closeRequested_ = false;  // close during a run: end once the run has stopped
  int exitStatus_ = 0;

  std::unique_ptr<RunProgress> progress_;
  std::thread worker_;
};

}  // namespace v4::window
