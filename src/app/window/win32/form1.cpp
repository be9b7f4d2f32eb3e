#include "app/window/win32/form1.hpp"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/window/text_fit.hpp"
#include "app/window/win32/control_ids.hpp"
#include "app/window/win32/platform.hpp"
#include "io/win32_support.hpp"
#include "run/messages.hpp"

namespace v4::window::win32 {

using namespace layout;
using v4::win32::Utf8;
using v4::win32::Wide;

namespace {

constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;
constexpr UINT_PTR kPollTimer = 1;
// Posted once the drive list has taken the chooser's entry: the chooser is a window of its own.
constexpr UINT kChooseFolderMessage = WM_APP + 1;
// The accelerators' commands, which leave the captions as they are.
constexpr WORD kExecuteKey = 201;
constexpr WORD kExitKey = 202;
// Label3's styles on one line and wrapped; the wrapped line is drawn as DrawText draws with
// kWrappedText, which measures it.
constexpr DWORD kLineStyle = SS_LEFT | SS_NOPREFIX | SS_NOTIFY | SS_CENTERIMAGE | SS_ENDELLIPSIS;
constexpr DWORD kWrappedStyle = SS_LEFT | SS_NOPREFIX | SS_NOTIFY;
constexpr UINT kWrappedText = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX;

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void SetTextIfChanged(HWND window, const std::wstring& text) {
  if (TextOf(window) != text) ::SetWindowTextW(window, text.c_str());
}

void Place(HWND window, const RECT& place) {
  ::SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A frame takes the mouse over itself: a move over a frame is no move over Picture1 (a group
// box of its own lets the moves through to what lies below it).
// It also paints its inside light grey: a group box draws only its border and caption, and the
// picture box below it leaves the frame's place to it.
LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                           DWORD_PTR grey) {
  if (message == WM_NCHITTEST) return HTCLIENT;
  if (message == WM_ERASEBKGND) {
    RECT inside{};
    ::GetClientRect(window, &inside);
    ::FillRect(reinterpret_cast<HDC>(w), &inside, reinterpret_cast<HBRUSH>(grey));
    return TRUE;
  }
  return ::DefSubclassProc(window, message, w, l);
}

// The progress bar lets the mouse through to the background, so that a move over it clears the
// message line as anywhere else on Picture1.
// It also carries its text (layout::kRunProgressFormat filled in) as its window text, drawn
// over the bar: a progress bar of its own shows none.
LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  if (message == WM_NCHITTEST) return HTTRANSPARENT;
  if (message == WM_SETTEXT) {
    const LRESULT result = ::DefSubclassProc(window, message, w, l);
    ::InvalidateRect(window, nullptr, TRUE);
    return result;
  }
  if (message != WM_PAINT) return ::DefSubclassProc(window, message, w, l);
  const LRESULT result = ::DefSubclassProc(window, message, w, l);
  const std::wstring text = TextOf(window);
  if (!text.empty()) {
    HDC dc = ::GetDC(window);
    RECT inside{};
    ::GetClientRect(window, &inside);
    HGDIOBJ previous =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, previous);
    ::ReleaseDC(window, dc);
  }
  return result;
}

// kRunProgressFormat with the data sets done (%v) and found (%m).
std::wstring ProgressText(std::size_t done, std::size_t found) {
  std::wstring text = Wide(kRunProgressFormat);
  for (const auto& [mark, value] :
       {std::pair{std::wstring(L"%v"), done}, std::pair{std::wstring(L"%m"), found}}) {
    const std::size_t at = text.find(mark);
    if (at != std::wstring::npos) text.replace(at, mark.size(), std::to_wstring(value));
  }
  return text;
}

bool KeyDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

int Width(const RECT& place) { return static_cast<int>(place.right - place.left); }
int Height(const RECT& place) { return static_cast<int>(place.bottom - place.top); }

// A device context of `window` with `font` selected, for measuring text; given back when it
// goes.
class MeasuringContext {
 public:
  MeasuringContext(HWND window, HFONT font)
      : window_(window), dc_(::GetDC(window)), previous_(::SelectObject(dc_, font)) {}
  ~MeasuringContext() {
    ::SelectObject(dc_, previous_);
    ::ReleaseDC(window_, dc_);
  }
  MeasuringContext(const MeasuringContext&) = delete;
  MeasuringContext& operator=(const MeasuringContext&) = delete;

  void Select(HFONT font) { ::SelectObject(dc_, font); }
  // The width of `text` (UTF-8) on one line.
  int LineWidth(const std::string& text) const {
    const std::wstring wide = Wide(text);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &extent);
    return static_cast<int>(extent.cx);
  }
  // Whether `text` (UTF-8), wrapped at `width`, fits within `width` and `height`.
  bool FitsWrapped(const std::string& text, int width, int height) const {
    const std::wstring wide = Wide(text);
    RECT needed{0, 0, width, 0};
    ::DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &needed,
                DT_CALCRECT | kWrappedText);
    return needed.right <= width && needed.bottom <= height;
  }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace

Form1::Form1(HINSTANCE instance, ConversionState& state, WindowSetup setup)
    : instance_(instance),
      behaviour_(std::make_unique<WindowBehaviour>(state, *this, std::move(setup))),
      grey_(::CreateSolidBrush(RGB(kLightGrey.red, kLightGrey.green, kLightGrey.blue))) {}

Form1::~Form1() {
  behaviour_.reset();  // stops a run still going on and waits for it
  if (form1_ != nullptr) ::DestroyWindow(form1_);
  if (accelerators_ != nullptr) ::DestroyAcceleratorTable(accelerators_);
  if (font_ != nullptr) ::DeleteObject(font_);
  if (messageFont_ != nullptr) ::DeleteObject(messageFont_);
  if (grey_ != nullptr) ::DeleteObject(grey_);
}

bool Form1::RegisterClasses() {
  HICON icon = ::LoadIconW(instance_, MAKEINTRESOURCEW(1));
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = FormProc;
  form.hInstance = instance_;
  form.hIcon = icon;
  form.hIconSm = icon;
  form.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  form.hbrBackground = ::GetSysColorBrush(COLOR_WINDOW);  // Form1: the system's window colour
  form.lpszClassName = kForm1Class;
  WNDCLASSEXW picture{};
  picture.cbSize = sizeof picture;
  picture.lpfnWndProc = PictureProc;
  picture.hInstance = instance_;
  picture.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  picture.hbrBackground = grey_;
  picture.lpszClassName = kPicture1Class;
  return ::RegisterClassExW(&form) != 0 && ::RegisterClassExW(&picture) != 0;
}

bool Form1::Open(int show_command) {
  if (!RegisterClasses()) return false;
  form1_ = ::CreateWindowExW(kFormExStyle, kForm1Class, Wide(kWindowCaption).c_str(), kFormStyle,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                             nullptr, instance_, this);
  if (form1_ == nullptr) return false;
  dpi_ = ::GetDpiForWindow(form1_);
  if (dpi_ == 0) dpi_ = USER_DEFAULT_SCREEN_DPI;
  CreateControls();
  CreateTooltips();
  ApplyDpi(dpi_, nullptr);
  behaviour_->Open();

  ACCEL keys[] = {{FALT | FVIRTKEY, 'E', kExecuteKey}, {FALT | FVIRTKEY, 'X', kExitKey}};
  accelerators_ = ::CreateAcceleratorTableW(keys, 2);

  ::ShowWindow(form1_, show_command);
  ::UpdateWindow(form1_);
  ::SetFocus(command1_);
  return true;
}

int Form1::Run() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (PreTranslate(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return exitStatus_;
}

bool Form1::PreTranslate(MSG& message) {
  if (form1_ == nullptr) return false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
      (message.hwnd == command1_ || message.hwnd == command2_) && !KeyDown(VK_SHIFT) &&
      !KeyDown(VK_CONTROL) && !KeyDown(VK_MENU)) {
    // Enter presses the focused button, as Space does; a held key presses once.
    const bool repeated = (message.lParam & (1L << 30)) != 0;
    if (!repeated) ::SendMessageW(message.hwnd, BM_CLICK, 0, 0);
    return true;
  }
  if (accelerators_ != nullptr && ::TranslateAcceleratorW(form1_, accelerators_, &message)) {
    return true;
  }
  return ::IsDialogMessageW(form1_, &message) != 0;
}

void Form1::CreateControls() {
  picture1_ = ::CreateWindowExW(
      WS_EX_CONTROLPARENT, kPicture1Class, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0,
      form1_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPicture1Id)), instance_, this);
  auto child = [&](const wchar_t* window_class, const std::wstring& caption, DWORD style, int id) {
    return ::CreateWindowExW(0, window_class, caption.c_str(), WS_CHILD | WS_CLIPSIBLINGS | style,
                             0, 0, 0, 0, picture1_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  };
  // Created in the order of the tab stops (Execute, Exit, the drive list), each control above
  // the frame it sits in.
  // The message line takes the mouse over itself (SS_NOTIFY), for its tooltip.
  label3_ = child(L"STATIC", L"", WS_VISIBLE | kLineStyle, kLabel3Id);
  command1_ = child(L"BUTTON", Wide(kCommand1Caption),
                    WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, kCommand1Id);
  command2_ = child(L"BUTTON", Wide(kCommand2Caption), WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                    kCommand2Id);
  drive2_ = child(WC_COMBOBOXW, L"",
                  WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, kDrive2Id);
  frame3_ = child(L"BUTTON", Wide(kFrame3Caption), WS_VISIBLE | BS_GROUPBOX, kFrame3Id);
  frame2_ = child(L"BUTTON", Wide(kFrame2Caption), WS_VISIBLE | BS_GROUPBOX, kFrame2Id);
  // The progress of a run sits on the grey background and lets mouse moves through to it.
  runFolder_ =
      child(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_PATHELLIPSIS, kRunFolderId);
  runProgress_ = child(PROGRESS_CLASSW, L"", PBS_SMOOTH, kRunProgressId);
  ::SetWindowSubclass(frame3_, FrameProc, 1, reinterpret_cast<DWORD_PTR>(grey_));
  ::SetWindowSubclass(frame2_, FrameProc, 1, reinterpret_cast<DWORD_PTR>(grey_));
  ::SetWindowSubclass(runProgress_, ProgressProc, 1, 0);
  ::SendMessageW(drive2_, CB_SETMINVISIBLE, kVisibleDrives, 0);
}

void Form1::CreateTooltips() {
  tooltip_ =
      ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, form1_, nullptr, instance_, nullptr);
  if (tooltip_ == nullptr) return;
  // A tool without text shows no tip: the texts are set once there is something to show.
  for (HWND tool : {label3_, drive2_}) {
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = form1_;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
}

void Form1::SetTipText(HWND tool, const std::wstring& text) {
  if (tooltip_ == nullptr) return;
  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = form1_;
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  info.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

int Form1::Pixels(int twips) const {
  return static_cast<int>(std::lround(twips * static_cast<double>(dpi_) * scale_ / 1440.0));
}

RECT Form1::Pixels(const TwipsRect& place) const {
  const int left = Pixels(place.left);
  const int top = Pixels(place.top);
  return {left, top, left + Pixels(place.width), top + Pixels(place.height)};
}

void Form1::ApplyDpi(UINT dpi, const RECT* suggested) {
  dpi_ = dpi;
  // The window's frame around its inside, which the work area holds besides the layout.
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectExForDpi(&frame, kFormStyle, FALSE, kFormExStyle, dpi_);
  HMONITOR monitor = suggested != nullptr ? ::MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST)
                                          : ::MonitorFromWindow(form1_, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO monitor_info{};
  monitor_info.cbSize = sizeof monitor_info;
  RECT area{};
  if (::GetMonitorInfoW(monitor, &monitor_info)) {
    area = monitor_info.rcWork;
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  // A layout larger than the work area is drawn smaller as a whole, font and all.
  scale_ = FitScale(dpi_, Width(area) - Width(frame), Height(area) - Height(frame));

  HFONT old_font = font_;
  font_ = CreateWindowFont(dpi_, kFontPointSize * scale_);
  for (HWND control :
       {label3_, command1_, command2_, drive2_, frame3_, frame2_, runFolder_, runProgress_}) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  if (old_font != nullptr) ::DeleteObject(old_font);

  // The picture box covers the whole inside of the window, as it did in the old one.
  RECT outer{0, 0, Pixels(kPicture1.width), Pixels(kPicture1.height)};
  ::AdjustWindowRectExForDpi(&outer, kFormStyle, FALSE, kFormExStyle, dpi_);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  int x = 0;
  int y = 0;
  if (suggested != nullptr) {
    x = suggested->left;
    y = suggested->top;
  } else {
    x = area.left + (Width(area) - width) / 2;
    y = area.top + (Height(area) - height) / 2;
  }
  ::SetWindowPos(form1_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  Place(picture1_, Pixels(kPicture1));
  Place(frame3_, Pixels(kFrame3));
  Place(command1_, Pixels(kCommand1));
  Place(command2_, Pixels(kCommand2));
  Place(frame2_, Pixels(kFrame2));
  Place(runFolder_, Pixels(kRunFolder));
  Place(runProgress_, Pixels(kRunProgress));

  // Label3 inside Frame3. The old window's caption font fitted above the message line; a taller
  // one would reach into it. The line then begins right below the caption, and its lower edge
  // stays.
  RECT label = Pixels(
      {kFrame3.left + kLabel3.left, kFrame3.top + kLabel3.top, kLabel3.width, kLabel3.height});
  {
    HDC dc = ::GetDC(frame3_);
    HGDIOBJ previous = ::SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, previous);
    ::ReleaseDC(frame3_, dc);
    // The caption's letters reach from the frame's top edge to about their baseline.
    const LONG below_caption = Pixels(kFrame3.top) + metrics.tmAscent + 1;
    label.top = std::max<LONG>(label.top, below_caption);
    // A message too long for the line wraps over the frame's whole height below the caption,
    // clear of its lower edge.
    wrappedPlace_ = {label.left, below_caption, label.right,
                     Pixels(kFrame3.top + kFrame3.height) - Pixels(60)};
  }
  linePlace_ = label;
  Place(label3_, label);

  // Drive2 inside Frame2. A drop-down list's height is its closed height and the list's; the
  // closed height follows the height of its selection field.
  const RECT drive = Pixels(
      {kFrame2.left + kDrive2.left, kFrame2.top + kDrive2.top, kDrive2.width, kDrive2.height});
  const int closed = drive.bottom - drive.top;
  const int item = static_cast<int>(::SendMessageW(drive2_, CB_GETITEMHEIGHT, 0, 0));
  ::SetWindowPos(drive2_, nullptr, drive.left, drive.top, drive.right - drive.left,
                 closed + item * kVisibleDrives + 2, SWP_NOZORDER | SWP_NOACTIVATE);
  // The closed height is the field's and the border's, which depends on the theme: the field
  // is set, and set again by what the height still differs.
  for (int pass = 0; pass < 3; ++pass) {
    RECT now{};
    ::GetWindowRect(drive2_, &now);
    const int off = closed - static_cast<int>(now.bottom - now.top);
    if (off == 0) break;
    const int field =
        static_cast<int>(::SendMessageW(drive2_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    ::SendMessageW(drive2_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(1, field + off));
  }

  // The texts that were fitted to the places before.
  if (tooltip_ != nullptr) ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Width(area));
  FitMessageLine();
  if (!driveEntries_.empty()) {
    FillDriveList(static_cast<int>(::SendMessageW(drive2_, CB_GETCURSEL, 0, 0)));
  }

  ::InvalidateRect(form1_, nullptr, TRUE);
}

HWND Form1::ControlWindow(Control control) const {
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

LRESULT CALLBACK Form1::FormProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    form->form1_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefWindowProcW(window, message, w, l);
  return form->OnFormMessage(window, message, w, l);
}

LRESULT CALLBACK Form1::PictureProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    form->picture1_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefWindowProcW(window, message, w, l);
  return form->OnPictureMessage(window, message, w, l);
}

LRESULT Form1::OnFormMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The window may still be getting messages while the program ends, after the behaviour.
  if (behaviour_ == nullptr) return ::DefWindowProcW(window, message, w, l);
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(w), HIWORD(w));
      return 0;
    case WM_TIMER:
      if (w == kPollTimer && polling_) behaviour_->PollRun();
      return 0;
    case kChooseFolderMessage:
      behaviour_->ChooseFolder();
      return 0;
    case WM_SETCURSOR:
      if (busy_) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_DPICHANGED:
      ApplyDpi(HIWORD(w), reinterpret_cast<const RECT*>(l));
      return 0;
    case WM_ACTIVATE:
      // As a dialog does: the focus comes back to the control that had it (at first Execute).
      if (LOWORD(w) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(window, focus)) lastFocus_ = focus;
      } else if (HIWORD(w) == 0) {
        ::SetFocus(lastFocus_ != nullptr && ::IsWindowEnabled(lastFocus_) ? lastFocus_ : command1_);
      }
      return 0;
    case WM_CLOSE:
      // The behaviour ends the program now (EndProgram), or once the run has stopped.
      behaviour_->Close();
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(exitStatus_);
      return 0;
    case WM_NCDESTROY:
      form1_ = nullptr;
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, w, l);
}

LRESULT Form1::OnPictureMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (behaviour_ == nullptr) return ::DefWindowProcW(window, message, w, l);
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(w), HIWORD(w));
      return 0;
    case WM_MOUSEMOVE:
      // Only moves over the picture box itself come here: a control inside takes its own.
      behaviour_->BackgroundMouseMove();
      return 0;
    case WM_CTLCOLORSTATIC: {
      // The frames, the message line and the run's folder: light grey like the picture box.
      HDC dc = reinterpret_cast<HDC>(w);
      ::SetBkColor(dc, RGB(kLightGrey.red, kLightGrey.green, kLightGrey.blue));
      ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(grey_);
    }
    case WM_CTLCOLORBTN:
      // The buttons: the system's window colour.
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    case WM_SETCURSOR:
      if (busy_) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
      ::SetFocus(window);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, w, l);
}

void Form1::OnCommand(int id, int code) {
  switch (id) {
    case kCommand1Id:
      if (code == BN_CLICKED) behaviour_->Execute();
      break;
    case kCommand2Id:
      if (code == BN_CLICKED) behaviour_->Exit();
      break;
    case kExecuteKey:
      if (::IsWindowEnabled(command1_)) behaviour_->Execute();
      break;
    case kExitKey:
      if (::IsWindowEnabled(command2_)) behaviour_->Exit();
      break;
    case kDrive2Id:
      if (code == CBN_SELCHANGE) {
        const int index = static_cast<int>(::SendMessageW(drive2_, CB_GETCURSEL, 0, 0));
        ShowDriveTip(index);
        if (behaviour_->DriveSelected(index)) ::PostMessageW(form1_, kChooseFolderMessage, 0, 0);
      }
      break;
    default:
      break;  // IDOK and IDCANCEL of the dialog keys (Enter, Escape elsewhere): nothing
  }
}

void Form1::ShowMessage(MessageIcon icon, const std::string& text) {
  ShowMessageBox(form1_, icon, text);
}

void Form1::SetMessageLine(const std::string& text) {
  // The line is fitted again only when its text changes: polls set it over and over.
  if (text == message_) return;
  message_ = text;
  if (form1_ != nullptr) FitMessageLine();
}

void Form1::FitMessageLine() {
  const int width = Width(linePlace_);
  const int height = Height(wrappedPlace_);
  HFONT font = font_;
  std::string shown = message_;
  bool wrapped = false;
  {
    MeasuringContext measure(label3_, font_);
    if (measure.LineWidth(message_) > width) {
      // Too long for the line: it wraps over the frame's height, in a smaller font as far as it
      // needs; at the smallest its quoted path is shortened (MessageFitting) so that its words
      // all show.
      wrapped = true;
      const double largest = kFontPointSize * scale_;
      const double smallest = std::min(kSmallestMessagePointSize, largest);
      for (double size = largest;; size = std::max(smallest, size - 0.5)) {
        HFONT candidate = size < largest ? ResizedFont(font_, dpi_, size) : font_;
        measure.Select(candidate);
        auto fits = [&](const std::string& text) {
          return measure.FitsWrapped(text, width, height);
        };
        if (fits(message_) || size <= smallest) {
          if (!fits(message_)) shown = MessageFitting(message_, fits);
          font = candidate;
          break;
        }
        measure.Select(font_);
        if (candidate != font_) ::DeleteObject(candidate);
      }
    }
  }
  ::SendMessageW(label3_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (messageFont_ != nullptr && messageFont_ != font) ::DeleteObject(messageFont_);
  messageFont_ = font == font_ ? nullptr : font;
  const LONG_PTR style = ::GetWindowLongPtrW(label3_, GWL_STYLE);
  const LONG_PTR line_styles = static_cast<LONG_PTR>(kLineStyle);
  ::SetWindowLongPtrW(
      label3_, GWL_STYLE,
      (style & ~line_styles) | static_cast<LONG_PTR>(wrapped ? kWrappedStyle : kLineStyle));
  Place(label3_, wrapped ? wrappedPlace_ : linePlace_);
  SetTextIfChanged(label3_, Wide(shown));
  ::InvalidateRect(label3_, nullptr, TRUE);
  // The whole text is the line's tooltip whenever it wraps.
  SetTipText(label3_, wrapped ? Wide(message_) : std::wstring());
}

void Form1::SetDriveList(const std::vector<std::string>& folders, const std::string& chooser_entry,
                         int selected) {
  driveEntries_ = folders;
  driveEntries_.push_back(chooser_entry);
  if (form1_ != nullptr) FillDriveList(selected);
}

void Form1::FillDriveList(int selected) {
  // The width the closed list has for the text of its entry: its field, less the room the
  // field leaves around its text.
  COMBOBOXINFO field{};
  field.cbSize = sizeof field;
  int width = Pixels(kDrive2.width);
  if (::GetComboBoxInfo(drive2_, &field)) width = Width(field.rcItem);
  width -= 2 * ::GetSystemMetricsForDpi(SM_CXEDGE, dpi_);
  MeasuringContext measure(drive2_, font_);
  auto fits = [&](const std::string& text) { return measure.LineWidth(text) <= width; };
  ::SendMessageW(drive2_, CB_RESETCONTENT, 0, 0);
  for (std::size_t i = 0; i < driveEntries_.size(); ++i) {
    // The folders are shortened at their start; the chooser's entry, last, is the window's own.
    const bool folder = i + 1 < driveEntries_.size();
    const std::wstring entry =
        Wide(folder ? PathFittingAtStart(driveEntries_[i], fits) : driveEntries_[i]);
    ::SendMessageW(drive2_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  ::SendMessageW(drive2_, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SetTipText(drive2_, std::wstring());
  ShowDriveTip(selected);
}

void Form1::ShowDriveTip(int index) {
  // The folder chooser's entry leaves the tip as it is: the list is set again once it is done.
  if (index >= 0 && static_cast<std::size_t>(index) + 1 < driveEntries_.size()) {
    SetTipText(drive2_, Wide(driveEntries_[static_cast<std::size_t>(index)]));
  }
}

void Form1::EnableControl(Control control, bool enabled) {
  if (form1_ != nullptr) ::EnableWindow(ControlWindow(control), enabled ? TRUE : FALSE);
}

void Form1::FocusControl(Control control) {
  if (form1_ != nullptr) ::SetFocus(ControlWindow(control));
}

void Form1::SetBusy(bool busy) {
  busy_ = busy;
  if (form1_ == nullptr) return;
  POINT at{};
  RECT window{};
  ::GetCursorPos(&at);
  ::GetWindowRect(form1_, &window);
  if (::PtInRect(&window, at)) ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void Form1::ShowRunProgress(bool shown) {
  if (form1_ == nullptr) return;
  if (shown) {
    // A bar that only says busy until the search has counted the data sets.
    progressCounted_ = false;
    SetMarqueeStyle(true);
    ::ShowWindow(runFolder_, SW_SHOWNA);
    ::ShowWindow(runProgress_, SW_SHOWNA);
  } else {
    ::ShowWindow(runFolder_, SW_HIDE);
    ::ShowWindow(runProgress_, SW_HIDE);
    SetMarqueeStyle(false);
    ::SendMessageW(runProgress_, PBM_SETPOS, 0, 0);
    ::SetWindowTextW(runProgress_, L"");
    ::SetWindowTextW(runFolder_, L"");
  }
}

void Form1::SetMarqueeStyle(bool on) {
  if (!on) ::SendMessageW(runProgress_, PBM_SETMARQUEE, FALSE, 0);
  const LONG_PTR style = ::GetWindowLongPtrW(runProgress_, GWL_STYLE);
  ::SetWindowLongPtrW(runProgress_, GWL_STYLE,
                      on ? style | PBS_MARQUEE : style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
  if (on) ::SendMessageW(runProgress_, PBM_SETMARQUEE, TRUE, 30);
}

void Form1::SetRunProgress(const RunProgressView& progress) {
  if (form1_ == nullptr) return;
  if (progress.counted) {
    if (!progressCounted_) {
      progressCounted_ = true;
      SetMarqueeStyle(false);
    }
    ::SendMessageW(runProgress_, PBM_SETRANGE32, 0, static_cast<LPARAM>(progress.found));
    ::SendMessageW(runProgress_, PBM_SETPOS, static_cast<WPARAM>(progress.done), 0);
    SetTextIfChanged(runProgress_, ProgressText(progress.done, progress.found));
  }
  SetTextIfChanged(runFolder_, Wide(progress.folder));
}

void Form1::SetPolling(bool on) {
  polling_ = on;
  if (form1_ == nullptr) return;
  if (on) {
    ::SetTimer(form1_, kPollTimer, kProgressIntervalMs, nullptr);
  } else {
    ::KillTimer(form1_, kPollTimer);
  }
}

std::optional<std::string> Form1::ChooseFolder(const std::string& start) {
  return ChooseFolderDialog(form1_, start);
}

void Form1::EndProgram(int exit_status) {
  exitStatus_ = exit_status;
  SetPolling(false);
  if (form1_ != nullptr) {
    ::DestroyWindow(form1_);
  } else {
    ::PostQuitMessage(exit_status);
  }
}

}  // namespace v4::window::win32
