#pragma once

// The Win32 window's class names and control identifiers, for the window and for whoever finds
// its controls from outside (the window's test driver).

namespace v4::window::win32 {

inline constexpr const wchar_t* kForm1Class = L"V4ConvertForm1";
inline constexpr const wchar_t* kPicture1Class = L"V4ConvertPicture1";

// Picture1 is a child of Form1; every other control is a child of Picture1, placed where the
// layout puts it inside its frame (a Win32 group box holds no controls of its own).
enum ControlId : int {
  kPicture1Id = 100,
  kFrame3Id = 101,
  kLabel3Id = 102,
  kCommand1Id = 103,
  kCommand2Id = 104,
  kFrame2Id = 105,
  kDrive2Id = 106,
  kRunFolderId = 107,
  kRunProgressId = 108,
};

}  // namespace v4::window::win32
