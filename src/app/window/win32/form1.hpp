#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/layout.hpp"
#include "app/window/window_behaviour.hpp"
#include "app/window/window_view.hpp"
#include "state/conversion_state.hpp"

namespace v4::window::win32 {

// Form1, the system's one window drawn with Win32 controls: a view of WindowBehaviour, which
// does everything the window does. This class places the controls where layout.hpp puts them,
// at the window's own DPI and drawn smaller where the monitor's work area needs it
// (layout::FitScale), shows what does not fit its place as text_fit.hpp decides, and passes on
// what the user does.
class Form1 : public WindowView {
 public:
  // `state` has been through start-up.
  Form1(HINSTANCE instance, ConversionState& state, WindowSetup setup);
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Makes the window, centred on the work area of the monitor the system opens it on, and shows
  // it; false when the system refused to make it.
  bool Open(int show_command);
  // The message loop, until the program ends: its exit status.
  int Run();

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

 private:
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT OnFormMessage(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT OnPictureMessage(HWND window, UINT message, WPARAM w, LPARAM l);
  bool RegisterClasses();
  void CreateControls();
  // The tooltip control, with the message line and the drive list as its tools.
  void CreateTooltips();
  // Places every control and sets the font for `dpi` and for the work area of the monitor the
  // window is on (of `suggested`'s, when given); the window's own size too.
  void ApplyDpi(UINT dpi, const RECT* suggested);
  // Label3 showing message_: on its line when it fits, else wrapped over the frame in a font as
  // small as it needs, with the whole text as its tooltip.
  void FitMessageLine();
  // Drive2 holding driveEntries_, each folder shortened at its start to fit the list's field,
  // with `selected` selected.
  void FillDriveList(int selected);
  // The tooltip of the drive list: the whole path of the folder entry `index`.
  void ShowDriveTip(int index);
  void SetTipText(HWND tool, const std::wstring& text);
  int Pixels(int twips) const;
  RECT Pixels(const layout::TwipsRect& place) const;
  HWND ControlWindow(Control control) const;
  // Enter on a focused button presses it; the rest goes to the dialog keys (Tab) and the
  // accelerators (Alt+E, Alt+X). True when the message was handled.
  bool PreTranslate(MSG& message);
  void OnCommand(int id, int code);
  // The bar that only says busy (marquee), or the bar of the data sets done.
  void SetMarqueeStyle(bool on);

  HINSTANCE instance_;
  std::unique_ptr<WindowBehaviour> behaviour_;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  double scale_ = 1.0;  // the factor the layout is drawn at beyond the DPI (layout::FitScale)
  HFONT font_ = nullptr;
  HFONT messageFont_ = nullptr;  // Label3's smaller font while a long message wraps
  std::string message_;          // the message line's whole text
  RECT linePlace_{};             // Label3 as laid out: one line
  RECT wrappedPlace_{};          // Label3 for a message that wraps
  // The drive list's entries whole: the folders, then the folder chooser's entry; empty until
  // the behaviour has set them.
  std::vector<std::string> driveEntries_;
  HBRUSH grey_ = nullptr;
  HACCEL accelerators_ = nullptr;
  bool busy_ = false;
  bool polling_ = false;
  bool progressCounted_ = false;
  int exitStatus_ = 0;

  HWND form1_ = nullptr;
  HWND picture1_ = nullptr;
  HWND frame3_ = nullptr;
  HWND label3_ = nullptr;
  HWND command1_ = nullptr;
  HWND command2_ = nullptr;
  HWND frame2_ = nullptr;
  HWND drive2_ = nullptr;
  HWND runFolder_ = nullptr;
  HWND runProgress_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND lastFocus_ = nullptr;  // the control that had the focus when the window was left
};

}  // namespace v4::window::win32
