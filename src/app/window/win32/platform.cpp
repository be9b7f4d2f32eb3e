/*
 * Asks Windows for what the window needs around its own drawing and turns the answers into UTF-8
 * strings, drive entries, font handles and yes/no results. Text crosses the border through Wide
 * and Utf8, so callers never handle UTF-16. Failures come back as plain results, such as an empty
 * list, an empty string, nullopt or false, or lead to a simpler substitute. StartUpMessages passes
 * the same box and chooser functions a null owner, because it runs before the window exists. The
 * folder chooser needs COM initialised on the calling thread, which wWinMain does first.
 */
#include "app/window/win32/platform.hpp"

#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <set>

#include "app/window/layout.hpp"
#include "io/errors.hpp"
#include "io/messages.hpp"
#include "io/win32_support.hpp"
#include "run/messages.hpp"
#include "run/settings_location.hpp"

namespace v4::window::win32 {

using v4::win32::Utf8;
using v4::win32::Wide;

namespace {

// A COM interface pointer released when it goes.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  // A copy would hold the same pointer without an AddRef, and both destructors would release it.
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // The address goes to calls that write a new interface pointer. Nothing held is released first,
  // so pass it only while the pointer is still null.
  T** Out() { return &pointer_; }
  T* operator->() const { return pointer_; }
  T* Get() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

UINT BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kNone:
      return 0;
    case MessageIcon::kExclamation:
      return MB_ICONEXCLAMATION;
    case MessageIcon::kCritical:
      return MB_ICONERROR;
  }
  return 0;
}

PCWSTR TaskDialogIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kNone:
      return nullptr;
    case MessageIcon::kExclamation:
      return TD_WARNING_ICON;
    case MessageIcon::kCritical:
      return TD_ERROR_ICON;
  }
  return nullptr;
}

// The families of the installed fonts that have the Japanese character set.
int CALLBACK AddFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM families) {
  // "@" names the same family set for vertical writing.
  if (font->lfFaceName[0] != L'@') {
    // `families` is the address of the vector that JapaneseFamilies passes as the enumeration's
    // last LPARAM, so the two casts must agree.
    reinterpret_cast<std::vector<std::wstring>*>(families)->emplace_back(font->lfFaceName);
  }
  // Zero would end the enumeration at this font.
  return 1;
}

std::vector<std::wstring> JapaneseFamilies() {
  std::vector<std::wstring> families;
  HDC screen = ::GetDC(nullptr);
  // The face name stays empty, which asks for every family having the character set instead of one
  // family's styles.
  LOGFONTW wanted{};
  wanted.lfCharSet = SHIFTJIS_CHARSET;
  ::EnumFontFamiliesExW(screen, &wanted, AddFamily, reinterpret_cast<LPARAM>(&families), 0);
  ::ReleaseDC(nullptr, screen);
  return families;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

}  // namespace

std::vector<DriveEntry> LogicalDrives() {
  std::vector<DriveEntry> drives;
  std::wstring roots(256, L'\0');
  DWORD length = ::GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
  // When the buffer is too small, the call returns the size it needs, terminator included; on
  // success it returns the length without the final null.
  if (length > roots.size()) {
    roots.resize(length);
    length = ::GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
  }
  // A failed call gives length 0 and so an empty list. The minimum keeps the text within the
  // buffer if the second call asks for more room again.
  roots.resize(std::min<std::size_t>(length, roots.size()));
  // The roots lie one after another, each ended by a null. With "C:\" and "D:\" the length is 8:
  // `at` goes from 0 to 4 to 8, and the loop ends.
  for (std::size_t at = 0; at < roots.size();) {
    const std::wstring root = roots.c_str() + at;
    at += root.size() + 1;
    if (root.size() < 2 || root[1] != L':') continue;
    const UINT type = ::GetDriveTypeW(root.c_str());
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) continue;
    // A drive without its medium (an empty card reader) is not ready: it has no volume.
    wchar_t label[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                 nullptr, 0)) {
      continue;
    }
    std::wstring text{static_cast<wchar_t>(std::towlower(root[0])), L':'};
    if (label[0] != L'\0') text += std::wstring(L" [") + label + L"]";
    drives.push_back({Utf8(text), Utf8(root)});
  }
  return drives;
}

std::string HomeFolder() {
  PWSTR path = nullptr;
  std::string home;
  // The shell allocates `path`, and it has to be freed whether or not the call succeeded;
  // CoTaskMemFree accepts null.
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path))) home = Utf8(path);
  ::CoTaskMemFree(path);
  return home;
}

std::string SettingsDirectory(FileSystem& fs) {
  const std::string directory = DefaultSettingsDirectory();
  try {
    if (!fs.IsDirectory(directory)) fs.CreateDirectories(directory);
  } catch (const ConversionError&) {
    // Left to the settings read, which then finds no setting.
  }
  return directory;
}

std::string WindowSettingsFile(const std::string& settings_dir) {
  return settings_dir + "\\window.ini";
}

HFONT CreateWindowFont(UINT dpi, double point_size) {
  LOGFONTW font{};
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // If this fails, `font` stays zeroed and the lines below still fill in the face, when one was
  // found, and the size.
  if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    font = metrics.lfMessageFont;
  }
  const std::vector<std::wstring> installed = JapaneseFamilies();
  std::wstring family;
  // The outer loop runs over the wanted names, so their order in the layout decides and not the
  // order in which the system lists its fonts.
  for (const char* wanted : layout::kWindowsJapaneseFonts) {
    const std::wstring name = Wide(wanted);
    if (std::any_of(installed.begin(), installed.end(),
                    [&](const std::wstring& f) { return SameName(f, name); })) {
      family = name;
      break;
    }
  }
  if (family.empty() && !installed.empty()) family = installed.front();
  // LF_FACESIZE counts the terminating null, so a name that fills the array would leave no room
  // for it; the message font's face is kept then.
  if (!family.empty() && family.size() < LF_FACESIZE) {
    std::copy(family.begin(), family.end(), font.lfFaceName);
    font.lfFaceName[family.size()] = L'\0';
    font.lfCharSet = SHIFTJIS_CHARSET;
  }
  // A negative height asks for the character height without internal leading, which is what a
  // point size measures. 9 points at 96 dpi give -12, at 144 dpi -18 (13.5 would round to 14).
  font.lfHeight = -static_cast<LONG>(std::lround(point_size * dpi / 72.0));
  font.lfWidth = 0;
  font.lfWeight = FW_NORMAL;
  font.lfItalic = FALSE;
  font.lfQuality = CLEARTYPE_QUALITY;
  return ::CreateFontIndirectW(&font);
}

HFONT ResizedFont(HFONT font, UINT dpi, double point_size) {
  LOGFONTW resized{};
  // GetObjectW returns 0 for a null or invalid handle, and the font is then chosen from scratch.
  if (::GetObjectW(font, sizeof resized, &resized) == 0) return CreateWindowFont(dpi, point_size);
  resized.lfHeight = -static_cast<LONG>(std::lround(point_size * dpi / 72.0));
  // Zero lets the system derive the width from the new height; a width kept from the old size
  // would distort the letters.
  resized.lfWidth = 0;
  return ::CreateFontIndirectW(&resized);
}

void ShowMessageBox(HWND owner, MessageIcon icon, const std::string& text) {
  ::MessageBoxW(owner, Wide(text).c_str(), Wide(kWindowCaption).c_str(),
                MB_OK | BoxIcon(icon) | (owner == nullptr ? MB_TASKMODAL : MB_APPLMODAL));
}

bool AskWithChoiceBox(HWND owner, MessageIcon icon, const std::string& text,
                      const std::string& choice) {
  using TaskDialogIndirectCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // Only common controls 6, which the program's manifest asks for, have task dialogs.
  HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
  // Looked up at run time, because a direct import would keep the program from starting where
  // comctl32 lacks this function. GetModuleHandleW only finds a library that is already loaded and
  // takes no reference to it.
  auto task_dialog = controls == nullptr
                         ? nullptr
                         : reinterpret_cast<TaskDialogIndirectCall>(reinterpret_cast<void*>(
                               ::GetProcAddress(controls, "TaskDialogIndirect")));
  if (task_dialog == nullptr) {
    ShowMessageBox(owner, icon, text);
    return false;
  }
  // Has to differ from the standard button ids such as IDOK and IDCANCEL, since `pressed` reports
  // all of them in one number.
  constexpr int kChoiceButton = 100;
  // The configuration holds bare pointers to these strings, so they are named variables that live
  // until the dialog has closed.
  const std::wstring caption = Wide(kWindowCaption);
  const std::wstring content = Wide(text);
  const std::wstring choice_text = Wide(choice);
  const TASKDIALOG_BUTTON buttons[] = {{kChoiceButton, choice_text.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  // Cancellation lets Esc and the close button end the dialog; `pressed` is then IDCANCEL, which
  // counts as not choosing.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = caption.c_str();
  config.pszMainIcon = TaskDialogIcon(icon);
  config.pszContent = content.c_str();
  config.cButtons = 1;
  config.pButtons = buttons;
  config.nDefaultButton = IDOK;
  int pressed = 0;
  if (FAILED(task_dialog(&config, &pressed, nullptr, nullptr))) {
    ShowMessageBox(owner, icon, text);
    return false;
  }
  return pressed == kChoiceButton;
}

std::optional<std::string> ChooseFolderDialog(HWND owner, const std::string& start) {
  ComPtr<IFileOpenDialog> dialog;
  // This fails too when COM is not initialised on the thread, and the caller cannot tell that from
  // a cancelled dialog.
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.Out())))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // Read first, so that the dialog's default options stay set beside the added ones.
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(Wide(Tr("Select the folder to convert")).c_str());
  if (!start.empty()) {
    ComPtr<IShellItem> folder;
    // A start folder that no longer exists fails here and is passed over; the dialog then opens
    // where the system begins.
    if (SUCCEEDED(::SHCreateItemFromParsingName(Wide(start).c_str(), nullptr, IID_IShellItem,
                                                reinterpret_cast<void**>(folder.Out())))) {
      dialog->SetFolder(folder.Get());
    }
  }
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled
  ComPtr<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.Out()))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
  // Copied before the shell's buffer is freed. The trimming below stops at three characters, so
  // "D:\work\" becomes "D:\work" while "C:\" keeps its separator, without which it would mean the
  // drive's current folder.
  std::wstring folder = path;
  ::CoTaskMemFree(path);
  // The system's form, as the drive list holds folders: no separator at the end but a root's.
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return Utf8(folder);
}

void StartUpMessages::ShowMessage(MessageIcon icon, const std::string& text) {
  ShowMessageBox(nullptr, icon, text);
}

bool StartUpMessages::AskWithChoice(MessageIcon icon, const std::string& text,
                                    const std::string& choice) {
  return AskWithChoiceBox(nullptr, icon, text, choice);
}

// An empty `start` is replaced by the profile folder; if that is unknown as well, it stays empty
// and the system picks the place.
std::optional<std::string> StartUpMessages::ChooseFolderAtStart(const std::string& start) {
  return ChooseFolderDialog(nullptr, start.empty() ? HomeFolder() : start);
}

}  // namespace v4::window::win32
