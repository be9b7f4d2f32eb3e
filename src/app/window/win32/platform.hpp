#pragma once

// What the Win32 window takes from the system apart from drawing itself: the drive list's
// drives, the home folder, the settings folder, the font, the message boxes and the folder
// chooser.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/window/drive_list.hpp"
#include "app/window/window_view.hpp"
#include "io/file_system.hpp"

namespace v4::window::win32 {

// The drives of GetLogicalDriveStrings that are ready, in the old drive list's form: the
// letter in lower case and the colon, then the volume's label in brackets where it has one
// ("c: [Windows]"); the root searched is the drive's root folder ("C:\").
std::vector<DriveEntry> LogicalDrives();

// The user's profile folder (%USERPROFILE%), where the folder chooser begins.
std::string HomeFolder();

// %APPDATA%\v4convert, made when it is not there; a folder that cannot be made is left to the
// settings read, which then finds no setting.
std::string SettingsDirectory(FileSystem& fs);
std::string WindowSettingsFile(const std::string& settings_dir);

// The font of every control at `dpi` dots per inch: the first Japanese UI font of
// layout::kWindowsJapaneseFonts that is installed, else any Japanese font, else the system's
// message font, at `point_size` (layout::kFontPointSize, or less on a window drawn smaller).
// The caller deletes it.
HFONT CreateWindowFont(UINT dpi, double point_size);
// The same face as `font` at `point_size` and `dpi`: the message line's smaller font. The
// caller deletes it.
HFONT ResizedFont(HFONT font, UINT dpi, double point_size);

// A message box with the window's caption as its title, the icon and one OK button.
void ShowMessageBox(HWND owner, MessageIcon icon, const std::string& text);
// The same with a button captioned `choice` beside OK, OK the default: true when `choice` was
// pressed. Without task dialogs (common controls before version 6) the box has OK alone.
bool AskWithChoiceBox(HWND owner, MessageIcon icon, const std::string& text,
                      const std::string& choice);
// The system's folder chooser (IFileOpenDialog picking folders) beginning at `start` (empty:
// where the system begins): the folder chosen, absolute, or nothing when it was cancelled.
std::optional<std::string> ChooseFolderDialog(HWND owner, const std::string& start);

// The message boxes of start-up, before the window is there.
class StartUpMessages : public MessageView {
 public:
  void ShowMessage(MessageIcon icon, const std::string& text) override;
  bool AskWithChoice(MessageIcon icon, const std::string& text, const std::string& choice) override;
  std::optional<std::string> ChooseFolderAtStart(const std::string& start) override;
};

}  // namespace v4::window::win32
