#pragma once

#include <QFont>
#include <QGroupBox>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/window/drive_list.hpp"
#include "app/window/folder_history.hpp"
#include "app/window/layout.hpp"
#include "app/window/qt/folder_chooser.hpp"
#include "app/window/qt/message_boxes.hpp"
#include "app/window/window_behaviour.hpp"
#include "app/window/window_view.hpp"
#include "state/conversion_state.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace v4::window {

// The font of every control (layout::kJapaneseFonts, layout::kFontPointSize).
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

// The screen the window is placed on: its logical resolution and the area windows may take.
struct ScreenArea {
  double dotsPerInch = 96.0;
  QRect available;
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
  // The screen the window is laid out for; none: the primary screen.
  std::optional<ScreenArea> screen;
};

class DriveListBox;

// Form1, the system's one window drawn with Qt: the drive list, Execute, Exit and the message
// line. It is a view of WindowBehaviour, which does everything the window does; this class
// places the controls and passes on what the user does.
class MainWindow : public QWidget, public WindowView {
  Q_OBJECT
 public:
  // `state` has been through start-up. `current_drive` is the entry of `drives` selected at
  // start (-1 for none). The drive list shows `drives` and, last, the entry that opens the
  // folder chooser.
  MainWindow(ConversionState& state, WindowServices services, std::vector<DriveEntry> drives,
             int current_drive);
  ~MainWindow() override;

  bool IsRunning() const { return behaviour_->IsRunning(); }
  bool DriveInvalid() const { return behaviour_->DriveInvalid(); }
  bool ClearMessagePending() const { return behaviour_->ClearMessagePending(); }
  bool WaitingAtStartUp() const { return behaviour_->WaitingAtStartUp(); }
  // The exit status the window ended the program with, once it has (also while it was made,
  // when start-up failed there); nothing before.
  std::optional<int> EndedWith() const { return endedWith_; }
  // The factor the layout is drawn at beyond the screen's resolution (layout::FitScale).
  double Scale() const { return scale_; }

  // The view, for WindowBehaviour.
  void ShowMessage(MessageIcon icon, const std::string& text) override;
  void SetMessageLine(const std::string& text) override;
  void SetDriveList(const std::vector<std::string>& folders, const std::string& chooser_entry,
                    int selected) override;
  void EnableControl(Control control, bool enabled) override;
  void FocusControl(Control control) override;
  void SetBusy(bool busy) override;
  void ShowRunProgress(bool shown) override;
  void SetRunProgress(const RunProgressView& progress) override;
  void SetPolling(bool on) override;
  std::optional<std::string> ChooseFolder(const std::string& start) override;
  void EndProgram(int exit_status) override;

 signals:
  // The program ends with this exit status: 0 after Exit, 1 after a failure ended a run, 130
  // when the last run was stopped before its end.
  void ProgramEnded(int exit_status);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void CentreOnScreen();
  int Pixels(int twips) const;
  QRect Pixels(const layout::TwipsRect& twips) const;
  QWidget* ControlWidget(Control control) const;
  void DriveChanged(int index);  // Drive2 Change

  MessagePresenter& messages_;
  FolderChooser& chooser_;
  double dotsPerInch_ = 96.0;
  QRect available_;  // the screen's area for windows; empty when unknown
  double scale_ = 1.0;
  bool ending_ = false;  // EndProgram closes the window
  std::optional<int> endedWith_;

  BackgroundPicture* picture1_ = nullptr;
  CaptionFrame* frame3_ = nullptr;
  QLabel* label3_ = nullptr;
  QRect linePlace_;     // Label3 as laid out: one line
  QRect wrappedPlace_;  // Label3 for a message that wraps
  QPushButton* command1_ = nullptr;
  QPushButton* command2_ = nullptr;
  CaptionFrame* frame2_ = nullptr;
  DriveListBox* drive2_ = nullptr;
  QLabel* runFolder_ = nullptr;
  QProgressBar* runProgress_ = nullptr;
  QTimer* progressTimer_ = nullptr;

  std::unique_ptr<WindowBehaviour> behaviour_;
};

}  // namespace v4::window
