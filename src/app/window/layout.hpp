#pragma once

// The window's layout as the old window was designed, for every view of it: each control's
// place and size, its caption, the font and the colours.

namespace v4::window::layout {

// A place in twips (1/1440 inch) relative to the containing control: 15 twips are one pixel at
// 96 dots per inch.
struct TwipsRect {
  int left, top, width, height;
};

struct Rgb {
  int red, green, blue;
};

// Form1, the window: the designed place gives way to centring on the screen; its size, the
// outer one, is what is centred.
inline constexpr TwipsRect kForm1{1860, 2055, 9090, 6495};
// Picture1, the grey picture box that covers the whole inside of the window and holds every
// other control.
inline constexpr TwipsRect kPicture1{0, 0, 9075, 6495};
// Frame3, the frame of the message line, and Label3, the message line inside it.
inline constexpr TwipsRect kFrame3{240, 4740, 8475, 675};
inline constexpr TwipsRect kLabel3{180, 240, 8175, 315};
// Command1 (Execute) and Command2 (Exit).
inline constexpr TwipsRect kCommand1{2520, 5580, 1935, 555};
inline constexpr TwipsRect kCommand2{5190, 5580, 2055, 555};
// Frame2, the frame of the drive list, and Drive2, the drive list inside it.
inline constexpr TwipsRect kFrame2{3000, 1320, 3135, 1635};
inline constexpr TwipsRect kDrive2{240, 630, 2595, 390};
// The progress of a run, in the empty band between the drive frame and the message frame: the
// folder being searched or converted, and the bar of the data sets done.
inline constexpr TwipsRect kRunFolder{240, 3360, 8475, 315};
inline constexpr TwipsRect kRunProgress{240, 3780, 8475, 360};

// The captions (UTF-8); the window's own caption is kWindowCaption of app/messages.hpp.
inline constexpr const char* kFrame3Caption = "メッセージ";
inline constexpr const char* kCommand1Caption = "実  行";
inline constexpr const char* kCommand2Caption = "終  了";
inline constexpr const char* kFrame2Caption = "変換元ドライブ選択";
// The bar's text: the data sets done of those found.
inline constexpr const char* kRunProgressFormat = "%v / %m";

// The background of the picture box and of both frames.
inline constexpr Rgb kLightGrey{0xC0, 0xC0, 0xC0};

// The font of every control: the first of these Japanese UI fonts that is installed, else the
// system's font, at 13.5 points.
inline constexpr double kFontPointSize = 13.5;
inline constexpr const char* kJapaneseFonts[] = {
    "Noto Sans CJK JP", "Noto Sans JP", "Source Han Sans JP", "IPAexGothic", "IPAGothic",
    "VL Gothic",        "TakaoGothic",  "Yu Gothic UI",       "Meiryo UI",   "MS UI Gothic"};
// The Win32 view takes Windows' own Japanese UI fonts first, then any Japanese font installed.
inline constexpr const char* kWindowsJapaneseFonts[] = {"Yu Gothic UI", "Meiryo UI",
                                                        "MS UI Gothic"};

// The message line's font for a message that does not fit the line shrinks down to this, as
// far as the message needs to fit the message frame in wrapped lines (see MessageFitting).
inline constexpr double kSmallestMessagePointSize = 7.0;

// Entries the drive list's popup shows before it scrolls.
inline constexpr int kVisibleDrives = 15;

// How often the view asks for the progress of a run (WindowBehaviour::PollRun).
inline constexpr int kProgressIntervalMs = 100;

// Pixels per twip at `dots_per_inch` (the screen's logical resolution, 96 at a scale of 1).
inline constexpr double PixelsPerTwip(double dots_per_inch) { return dots_per_inch / 1440.0; }

// The factor every place, size and the font are drawn at beyond the screen's resolution: 1 when
// the window (kForm1's size at `dots_per_inch`) fits the screen's available area, else the
// largest factor below it with which both its width and its height fit, so that the window
// keeps its proportions on a small screen or at a large scale.
inline constexpr double FitScale(double dots_per_inch, int available_width, int available_height) {
  const double width = kForm1.width * PixelsPerTwip(dots_per_inch);
  const double height = kForm1.height * PixelsPerTwip(dots_per_inch);
  if (available_width <= 0 || available_height <= 0) return 1.0;
  const double across = available_width / width;
  const double down = available_height / height;
  const double scale = across < down ? across : down;
  return scale < 1.0 ? scale : 1.0;
}

}  // namespace v4::window::layout
