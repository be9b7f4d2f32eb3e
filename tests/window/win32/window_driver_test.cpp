// v4convert.exe as a user meets it, driven from outside as another program would: under Wine
// with its null graphics driver in the Windows test build. Each test starts the program on a
// settings folder of its own and a generated drive, finds its window by the process id, and
// reads and presses its controls through window messages and keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "app/window/layout.hpp"
#include "app/window/text_fit.hpp"
#include "app/window/win32/control_ids.hpp"
#include "app/window/win32/platform.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "io/win32_support.hpp"
#include "run/messages.hpp"
#include "run/pattern_dir_lock.hpp"
#include "run/undo_recorder.hpp"
#include "support/generated_drive.hpp"
#include "support/run_program.hpp"
#include "support/test_files.hpp"
// after <windows.h>
#include <commctrl.h>

namespace v4 {
namespace {

using namespace std::chrono_literals;
using namespace window::win32;
using Clock = std::chrono::steady_clock;
using v4::win32::UniqueHandle;
using v4::win32::Utf8;
using v4::win32::Wide;
namespace layout = window::layout;

// The longest a window may take to answer a message during a run.
constexpr auto kLongestAnswer = 250ms;
constexpr int kDataSets = 40;

std::string Beside(const char* program) {
  const std::string tests = test::ThisProgram();
  return tests.substr(0, tests.find_last_of(kPathSeparators)) + kPathSeparator +
         NativePath(V4_PROGRAMS_BESIDE_TESTS) + kPathSeparator + program;
}

// The files of a tree with their bytes, by their path inside it; without the runs kept to be
// taken back, whose names and records are times and ids of their own.
std::map<std::string, std::string> TreeOf(const std::string& root) {
  std::map<std::string, std::string> files;
  const std::filesystem::path top = test::FsPath(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    if (!entry.is_regular_file()) continue;
    const std::u8string relative = entry.path().lexically_relative(top).generic_u8string();
    const std::string name(relative.begin(), relative.end());
    if (name.find(std::string(kUndoFolderName) + "/") != std::string::npos) continue;
    files[name] = test::ReadBytes(Utf8(entry.path().wstring()));
  }
  return files;
}

std::string TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
    return "<no answer>";
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 5000, &copied);
  text.resize(copied);
  return Utf8(text);
}

// One key pressed and let go, with the keys held around it.
void PressKeys(std::initializer_list<WORD> held, WORD key) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD virtual_key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  for (WORD h : held) add(h, false);
  add(key, false);
  add(key, true);
  for (auto h = std::rbegin(held); h != std::rend(held); ++h) add(*h, true);
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// A settings folder, a drive and the pattern-data directories of their own, for one start of
// the program (in %APPDATA%\v4convert, as the program looks for it), with the drive as the
// folder used last, so that the drive list preselects it.
struct Site {
  Site() {
    test::BuildGeneratedDrive(dir.path(), kDataSets);
    const std::string settings = dir / "appdata/v4convert";
    std::filesystem::create_directories(test::FsPath(settings));
    for (const char* file : {"Patdat32.ini", "Patdat.ini"}) {
      std::filesystem::copy_file(test::FsPath(dir / ("settings/" + std::string(file))),
                                 test::FsPath(settings + kPathSeparator + file));
    }
    test::WriteBytes(settings + kPathSeparator + "window.ini",
                     "[foldersUsed]\r\n1=" + drive() + "\r\n");
  }
  std::string drive() const { return dir / "drive"; }
  // Makes `folder` the folder used last instead of the drive.
  void UseLast(const std::string& folder) const {
    std::filesystem::create_directories(test::FsPath(folder));
    test::WriteBytes(dir / "appdata/v4convert/window.ini", "[foldersUsed]\r\n1=" + folder + "\r\n");
  }
  std::string lockFile() const { return dir / "patterns/new/V4CONVERT.LCK"; }

  test::TempDir dir;
};

// The program started on a site, and its window.
class Program {
 public:
  explicit Program(const Site& site) : Program(site.dir / "appdata", true) {}
  // The program with %APPDATA% at `appdata`; `expect_window`: its window is waited for.
  Program(const std::string& appdata_folder, bool expect_window) {
    test::ScopedEnvironment appdata("APPDATA", appdata_folder);
    const std::wstring path = Wide(Beside("v4convert.exe"));
    std::wstring command_line = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
      ADD_FAILURE() << "cannot start v4convert.exe: " << v4::win32::ErrorText(::GetLastError());
      return;
    }
    process_ = UniqueHandle(process.hProcess);
    UniqueHandle thread(process.hThread);
    id_ = process.dwProcessId;
    if (!expect_window) return;
    const auto until = Clock::now() + 30s;
    while (form_ == nullptr && Clock::now() < until &&
           ::WaitForSingleObject(process_.Get(), 50) == WAIT_TIMEOUT) {
      ::EnumWindows(&Program::Match, reinterpret_cast<LPARAM>(this));
    }
    if (form_ == nullptr) {
      ADD_FAILURE() << "v4convert.exe showed no window";
      return;
    }
    picture1_ = ::GetDlgItem(form_, kPicture1Id);
  }
  ~Program() {
    if (process_.IsValid() && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.Get(), 99);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  HWND form() const { return form_; }
  DWORD id() const { return id_; }
  HANDLE process() const { return process_.Get(); }
  HWND Control(int id) const { return ::GetDlgItem(picture1_, id); }
  std::string MessageLine() const { return TextOf(Control(kLabel3Id)); }
  bool Enabled(int id) const { return ::IsWindowEnabled(Control(id)) != 0; }
  HWND Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(form_, nullptr), &info);
    return info.hwndFocus;
  }
  void Click(int id) const {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(Control(id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
  }
  void Keys(std::initializer_list<WORD> held, WORD key) const {
    ::SetForegroundWindow(form_);
    PressKeys(held, key);
  }

  // Pings the window (WM_NULL) until `done` holds or `timeout` passes; the slowest answer.
  std::chrono::milliseconds PingUntil(const std::function<bool()>& done,
                                      std::chrono::seconds timeout = 30s) const {
    std::chrono::milliseconds slowest{0};
    const auto until = Clock::now() + timeout;
    while (!done()) {
      if (Clock::now() > until) {
        ADD_FAILURE() << "still waiting; the message line says: " << MessageLine();
        break;
      }
      const auto sent = Clock::now();
      DWORD_PTR result = 0;
      ::SendMessageTimeoutW(form_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
      slowest = std::max(
          slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent));
      std::this_thread::sleep_for(10ms);
    }
    return slowest;
  }
  // Waits until the message line reads `text`; the slowest answer meanwhile.
  std::chrono::milliseconds WaitForMessageLine(const std::string& text) const {
    return PingUntil([&] { return MessageLine() == text && Enabled(kCommand1Id); });
  }

  // The program's exit status once it has ended; -1 when it has not within 30 seconds.
  int ExitStatus() {
    if (::WaitForSingleObject(process_.Get(), 30000) != WAIT_OBJECT_0) return -1;
    DWORD status = 0;
    ::GetExitCodeProcess(process_.Get(), &status);
    return static_cast<int>(status);
  }

 private:
  static BOOL CALLBACK Match(HWND window, LPARAM self_value) {
    auto* self = reinterpret_cast<Program*>(self_value);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t window_class[64] = {};
    ::GetClassNameW(window, window_class, 64);
    if (owner == self->id_ && std::wstring(window_class) == kForm1Class &&
        ::IsWindowVisible(window)) {
      self->form_ = window;
      return FALSE;
    }
    return TRUE;
  }

  UniqueHandle process_;
  DWORD id_ = 0;
  HWND form_ = nullptr;
  HWND picture1_ = nullptr;
};

// The pattern-data directory's lock, taken as another conversion would take it: a run of the
// window waits for it, and may be stopped meanwhile.
class HeldPatternDir {
 public:
  explicit HeldPatternDir(const Site& site)
      : file_(::CreateFileW(Wide(site.lockFile()).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    OVERLAPPED at{};
    EXPECT_TRUE(::LockFileEx(file_.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at));
  }
  ~HeldPatternDir() { Release(); }
  HeldPatternDir(const HeldPatternDir&) = delete;
  HeldPatternDir& operator=(const HeldPatternDir&) = delete;
  void Release() {
    if (!file_.IsValid()) return;
    OVERLAPPED at{};
    ::UnlockFileEx(file_.Get(), 0, MAXDWORD, MAXDWORD, &at);
    file_.Close();
  }

 private:
  UniqueHandle file_;
};

class Win32WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitMessages(); }
  Site site_;
};

// The place of a control inside the control that holds it, in twips at the window's DPI.
layout::TwipsRect PlaceInTwips(HWND control, HWND parent, double dpi) {
  RECT place{};
  ::GetWindowRect(control, &place);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  auto twips = [&](LONG pixels) { return static_cast<int>(std::lround(pixels * 1440.0 / dpi)); };
  return {twips(place.left), twips(place.top), twips(place.right - place.left),
          twips(place.bottom - place.top)};
}

std::string Show(const layout::TwipsRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) +
         "x" + std::to_string(r.height);
}

// `place` inside `frame`, in the frame's container.
layout::TwipsRect Within(const layout::TwipsRect& frame, const layout::TwipsRect& place) {
  return {frame.left + place.left, frame.top + place.top, place.width, place.height};
}

// Every control where the layout puts it at `dots_per_inch` (the window's DPI times the scale
// it is drawn at), within `pixels` pixels, with its caption.
void ExpectLayoutAt(const Program& program, double dots_per_inch, int pixels) {
  // What rounding to whole pixels may move a place by, in twips.
  const int slack = static_cast<int>(std::ceil(pixels * 1440.0 / dots_per_inch));
  RECT client{};
  ::GetClientRect(program.form(), &client);
  EXPECT_NEAR(client.right * 1440.0 / dots_per_inch, layout::kPicture1.width, slack);
  EXPECT_NEAR(client.bottom * 1440.0 / dots_per_inch, layout::kPicture1.height, slack);

  // Label3 and Drive2 lie in their frames; Win32 group boxes hold no controls, so they are
  // children of Picture1 at the frame's place plus their own.
  struct Case {
    const char* name;
    HWND control;
    HWND parent;
    layout::TwipsRect expected;
    const char* caption;
  };
  HWND picture1 = ::GetDlgItem(program.form(), kPicture1Id);
  const Case cases[] = {
      {"Picture1", picture1, program.form(), layout::kPicture1, ""},
      {"Frame3", program.Control(kFrame3Id), picture1, layout::kFrame3, layout::kFrame3Caption},
      {"Command1", program.Control(kCommand1Id), picture1, layout::kCommand1,
       layout::kCommand1Caption},
      {"Command2", program.Control(kCommand2Id), picture1, layout::kCommand2,
       layout::kCommand2Caption},
      {"Frame2", program.Control(kFrame2Id), picture1, layout::kFrame2, layout::kFrame2Caption},
      {"Drive2", program.Control(kDrive2Id), picture1, Within(layout::kFrame2, layout::kDrive2),
       nullptr},
      {"RunFolder", program.Control(kRunFolderId), picture1, layout::kRunFolder, ""},
      {"RunProgress", program.Control(kRunProgressId), picture1, layout::kRunProgress, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.control, nullptr);
    const layout::TwipsRect place = PlaceInTwips(c.control, c.parent, dots_per_inch);
    EXPECT_NEAR(place.left, c.expected.left, slack) << Show(place);
    EXPECT_NEAR(place.top, c.expected.top, slack) << Show(place);
    EXPECT_NEAR(place.width, c.expected.width, slack) << Show(place);
    if (c.control == program.Control(kDrive2Id)) {
      // A drop-down list is never lower than its font needs, as the old drive list's height
      // followed its font: at least the layout's.
      EXPECT_GE(place.height, c.expected.height - slack) << Show(place);
    } else {
      EXPECT_NEAR(place.height, c.expected.height, slack) << Show(place);
    }
    if (c.caption != nullptr) {
      EXPECT_EQ(TextOf(c.control), c.caption);
    }
  }
  // The message line, empty, begins below its frame's caption when the font is taller than the
  // old one; its other edges are the layout's.
  const layout::TwipsRect label = PlaceInTwips(program.Control(kLabel3Id), picture1, dots_per_inch);
  const layout::TwipsRect expected = Within(layout::kFrame3, layout::kLabel3);
  EXPECT_NEAR(label.left, expected.left, slack) << Show(label);
  EXPECT_NEAR(label.width, expected.width, slack) << Show(label);
  EXPECT_NEAR(label.top + label.height, expected.top + expected.height, slack) << Show(label);
  EXPECT_GE(label.top, expected.top - slack) << Show(label);
  EXPECT_GE(label.height, expected.height / 2) << Show(label);
}

// A folder path as the drive list shows it: whole, or its end after the ellipsis from a
// separator on.
bool ShowsEndOf(const std::string& shown, const std::string& path) {
  if (shown == path) return true;
  const std::string ellipsis = window::kEllipsis;
  if (shown.rfind(ellipsis, 0) != 0) return false;
  const std::string end = shown.substr(ellipsis.size());
  return !end.empty() && end.size() < path.size() && IsPathSeparator(end.front()) &&
         path.compare(path.size() - end.size(), end.size(), end) == 0;
}

// The entries of a combo box as it shows them.
std::vector<std::string> EntriesOf(HWND combo) {
  const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  std::vector<std::string> entries;
  for (int i = 0; i < count; ++i) {
    std::wstring entry(static_cast<std::size_t>(::SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1,
                       L'\0');
    entry.resize(static_cast<std::size_t>(
        ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()))));
    entries.push_back(Utf8(entry));
  }
  return entries;
}

// The text the program's tooltip control holds for `tool`, one of the window's controls; "<no
// tooltip>" when the window has none. A tooltip's messages carry pointers, which reach no other
// process: the question and its answer go through memory of the program's.
std::string TipText(const Program& program, HWND tool) {
  struct Search {
    DWORD process;
    HWND owner;
    HWND tooltip = nullptr;
  } search{program.id(), program.form()};
  ::EnumWindows(
      [](HWND window, LPARAM value) {
        auto* found = reinterpret_cast<Search*>(value);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t window_class[32] = {};
        ::GetClassNameW(window, window_class, 32);
        if (owner != found->process || std::wstring(window_class) != TOOLTIPS_CLASSW ||
            ::GetWindow(window, GW_OWNER) != found->owner) {
          return TRUE;
        }
        found->tooltip = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (search.tooltip == nullptr) return "<no tooltip>";
  struct Question {
    TTTOOLINFOW info;
    wchar_t text[1024];
  };
  void* remote = ::VirtualAllocEx(program.process(), nullptr, sizeof(Question),
                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote == nullptr) return "<no memory>";
  Question question{};
  question.info.cbSize = sizeof question.info;
  question.info.hwnd = program.form();
  question.info.uId = reinterpret_cast<UINT_PTR>(tool);
  question.info.lpszText =
      reinterpret_cast<wchar_t*>(static_cast<char*>(remote) + offsetof(Question, text));
  std::string text = "<unread>";
  DWORD_PTR result = 0;
  if (::WriteProcessMemory(program.process(), remote, &question, sizeof question, nullptr) &&
      ::SendMessageTimeoutW(search.tooltip, TTM_GETTEXTW, std::size(question.text),
                            reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 5000, &result) &&
      ::ReadProcessMemory(program.process(), remote, &question, sizeof question, nullptr)) {
    question.text[std::size(question.text) - 1] = L'\0';
    text = Utf8(question.text);
  }
  ::VirtualFreeEx(program.process(), remote, 0, MEM_RELEASE);
  return text;
}

TEST_F(Win32WindowTest, ShowsTheLayoutCaptionsAndDriveList) {
  Program program(site_);
  ASSERT_NE(program.form(), nullptr);
  EXPECT_EQ(TextOf(program.form()), kWindowCaption);
  const UINT dpi = ::GetDpiForWindow(program.form());
  ASSERT_GT(dpi, 0u);
  ExpectLayoutAt(program, dpi, 1);
  EXPECT_EQ(program.MessageLine(), "");
  EXPECT_FALSE(::IsWindowVisible(program.Control(kRunProgressId)));

  // The drive list: the drives in the old list's form, the folder used last (selected), and
  // the folder chooser's entry last.
  HWND drive2 = program.Control(kDrive2Id);
  const std::vector<std::string> entries = EntriesOf(drive2);
  ASSERT_GE(entries.size(), 3u);
  EXPECT_TRUE(std::regex_match(entries.front(), std::regex("[a-z]:( \\[.*\\])?")))
      << entries.front();
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const std::string& e) { return e.rfind("c:", 0) == 0; }));
  EXPECT_EQ(entries.back(), Tr("Select folder..."));
  const int selected = static_cast<int>(::SendMessageW(drive2, CB_GETCURSEL, 0, 0));
  ASSERT_GE(selected, 0);
  EXPECT_TRUE(ShowsEndOf(entries[static_cast<std::size_t>(selected)], site_.drive()))
      << entries[static_cast<std::size_t>(selected)];

  program.Click(kCommand2Id);
  EXPECT_EQ(program.ExitStatus(), 0);
}

// A folder path too long for the drive list shows its end, which tells it from the others,
// and the whole path is the list's tooltip while it is selected; short entries stay whole.
TEST_F(Win32WindowTest, ALongFolderPathShowsItsEndWithTheWholePathAsTooltip) {
  const std::string folder =
      site_.dir / "a folder with a rather long name/and another one inside it/site2";
  site_.UseLast(folder);
  Program program(site_);
  ASSERT_NE(program.form(), nullptr);
  HWND drive2 = program.Control(kDrive2Id);
  const std::vector<std::string> entries = EntriesOf(drive2);
  const int selected = static_cast<int>(::SendMessageW(drive2, CB_GETCURSEL, 0, 0));
  ASSERT_GE(selected, 0);
  ASSERT_LT(static_cast<std::size_t>(selected), entries.size());
  const std::string shown = entries[static_cast<std::size_t>(selected)];
  EXPECT_NE(shown, folder);
  EXPECT_TRUE(ShowsEndOf(shown, folder)) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 6), "\\site2") << shown;
  EXPECT_EQ(TipText(program, drive2), folder);
  EXPECT_TRUE(std::regex_match(entries.front(), std::regex("[a-z]:( \\[.*\\])?")))
      << entries.front();
  EXPECT_EQ(entries.back(), Tr("Select folder..."));

  // The shortened entry fits the list in the window's font; the whole path would not.
  const UINT dpi = ::GetDpiForWindow(program.form());
  HFONT font = window::win32::CreateWindowFont(dpi, layout::kFontPointSize);
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ previous = ::SelectObject(dc, font);
  auto width = [&](const std::string& text) {
    const std::wstring wide = Wide(text);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    return extent.cx;
  };
  RECT list{};
  ::GetClientRect(drive2, &list);
  EXPECT_LE(width(shown), list.right);
  EXPECT_GT(width(folder), list.right);
  ::SelectObject(dc, previous);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(font);

  program.Click(kCommand2Id);
  EXPECT_EQ(program.ExitStatus(), 0);
}

// A message too long for the message line (the wait for another conversion, which names the
// pattern-data directory) wraps over the frame, whole, with the whole text as the line's
// tooltip; a message that fits is on one line again, without a tooltip.
TEST_F(Win32WindowTest, ALongMessageWrapsWholeWithItsTextAsTooltip) {
  HeldPatternDir held(site_);
  Program program(site_);
  ASSERT_NE(program.form(), nullptr);
  HWND label3 = program.Control(kLabel3Id);
  program.PingUntil([&] { return !program.MessageLine().empty(); }, 10s);
  const std::string waiting = program.MessageLine();
  EXPECT_EQ(waiting, Tr("{1}; waiting until it is free",
                        {PatternDirBusyMessage(NativePath(site_.dir / "patterns/new/"))}));
  EXPECT_EQ(TipText(program, label3), waiting);
  auto one_line = [&] { return (::GetWindowLongPtrW(label3, GWL_STYLE) & SS_CENTERIMAGE) != 0; };
  EXPECT_FALSE(one_line());
  const UINT dpi = ::GetDpiForWindow(program.form());
  RECT line{};
  ::GetWindowRect(label3, &line);
  const double line_height = layout::kLabel3.height * dpi / 1440.0;
  EXPECT_GT(line.bottom - line.top, line_height) << "the wrapped line reaches over the frame";
  EXPECT_FALSE(program.Enabled(kCommand1Id));

  held.Release();
  program.PingUntil([&] { return program.Enabled(kCommand1Id); }, 30s);
  EXPECT_EQ(program.MessageLine(), "");
  program.Click(kCommand1Id);
  program.WaitForMessageLine(kConvertedMessage);
  EXPECT_TRUE(one_line());
  EXPECT_EQ(TipText(program, label3), "");
  ::GetWindowRect(label3, &line);
  EXPECT_LE(line.bottom - line.top, std::ceil(line_height));
  program.Click(kCommand2Id);
  EXPECT_EQ(program.ExitStatus(), 0);
}

// The system's resolution (HKCU\Control Panel\Desktop\LogPixels, read by Wine as each program
// starts) set for one start of the program, and set back.
class ScopedResolution {
 public:
  explicit ScopedResolution(DWORD dots_per_inch) {
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = sizeof before_;
    had_ = ::RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                              reinterpret_cast<BYTE*>(&before_), &size) == ERROR_SUCCESS;
    ::RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&dots_per_inch), sizeof dots_per_inch);
  }
  ~ScopedResolution() {
    if (key_ == nullptr) return;
    if (had_) {
      ::RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before_),
                       sizeof before_);
    } else {
      ::RegDeleteValueW(key_, L"LogPixels");
    }
    ::RegCloseKey(key_);
  }
  ScopedResolution(const ScopedResolution&) = delete;
  ScopedResolution& operator=(const ScopedResolution&) = delete;

 private:
  HKEY key_ = nullptr;
  DWORD before_ = 0;
  bool had_ = false;
};

// This thread's DPI awareness, for as long as it lives.
class ScopedAwareness {
 public:
  explicit ScopedAwareness(DPI_AWARENESS_CONTEXT awareness)
      : before_(::SetThreadDpiAwarenessContext(awareness)) {}
  ~ScopedAwareness() { ::SetThreadDpiAwarenessContext(before_); }
  ScopedAwareness(const ScopedAwareness&) = delete;
  ScopedAwareness& operator=(const ScopedAwareness&) = delete;

 private:
  DPI_AWARENESS_CONTEXT before_;
};

// At twice the usual resolution the layout (1210 x 866 pixels) is larger than Wine's screen
// (1024 x 768): the window is drawn smaller as a whole, in its proportions, and lies within
// the monitor's work area.
TEST_F(Win32WindowTest, OnAScreenTooSmallForTheLayoutTheWindowIsDrawnSmallerInItsProportions) {
  constexpr DWORD kResolution = 192;
  std::unique_ptr<Program> started;
  {
    ScopedResolution resolution(kResolution);
    started = std::make_unique<Program>(site_);
  }
  Program& program = *started;
  ASSERT_NE(program.form(), nullptr);
  // Places as the program has them, not as an application of the usual resolution would see
  // them. (GetDpiForWindow tells another program's window's resolution as the usual one.)
  const ScopedAwareness awareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const double dpi = kResolution;
  RECT client{};
  ::GetClientRect(program.form(), &client);
  if (client.right <= std::lround(layout::kPicture1.width * 96 / 1440.0)) {
    GTEST_SKIP() << "the program did not take the resolution";
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(
      ::GetMonitorInfoW(::MonitorFromWindow(program.form(), MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT work = monitor.rcWork;
  const double designed_width = layout::kPicture1.width * dpi / 1440.0;
  const double designed_height = layout::kPicture1.height * dpi / 1440.0;
  ASSERT_LT(work.bottom - work.top, designed_height) << "the screen is large enough";

  RECT outer{};
  ::GetWindowRect(program.form(), &outer);
  EXPECT_GE(outer.left, work.left);
  EXPECT_GE(outer.top, work.top);
  EXPECT_LE(outer.right, work.right);
  EXPECT_LE(outer.bottom, work.bottom);
  EXPECT_LT(client.right, designed_width);
  EXPECT_NEAR(static_cast<double>(client.right) / client.bottom, designed_width / designed_height,
              0.005);
  // Every control is where the layout puts it at that scale.
  const double scale = client.right / designed_width;
  ExpectLayoutAt(program, dpi * scale, 2);

  program.Click(kCommand2Id);
  EXPECT_EQ(program.ExitStatus(), 0);
}

TEST_F(Win32WindowTest, ARunKeepsTheWindowAnsweringAndWritesWhatTheCommandLineWrites) {
  Program program(site_);
  ASSERT_NE(program.form(), nullptr);
  program.Click(kCommand1Id);
  EXPECT_FALSE(program.Enabled(kCommand1Id));
  EXPECT_FALSE(program.Enabled(kDrive2Id));
  EXPECT_TRUE(::IsWindowVisible(program.Control(kRunProgressId)));
  const auto started = Clock::now();
  // The bar counts the data sets done of those found, once the search has found them.
  bool counted = false;
  const std::regex count_text("[0-9]+ / " + std::to_string(kDataSets));
  const std::chrono::milliseconds slowest = program.PingUntil([&] {
    counted = counted || std::regex_match(TextOf(program.Control(kRunProgressId)), count_text);
    return program.MessageLine() == kConvertedMessage && program.Enabled(kCommand1Id);
  });
  EXPECT_TRUE(counted);
  std::cout << "the run took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()
            << " ms; the slowest answer " << slowest.count() << " ms\n";
  EXPECT_LT(slowest, kLongestAnswer);
  EXPECT_FALSE(::IsWindowVisible(program.Control(kRunProgressId)));
  program.Click(kCommand2Id);
  EXPECT_EQ(program.ExitStatus(), 0);

  // The same drive converted by the command line, from the same start, gives the same files.
  test::TempDir other;
  test::BuildGeneratedDrive(other.path(), kDataSets);
  const int status =
      test::RunProgram(Beside("v4convert-cli.exe"),
                       {"--quiet", "--settings-dir", other / "settings", other / "drive"},
                       other / "out", other / "err");
  ASSERT_EQ(status, 0) << test::ReadBytes(other / "err");
  for (const char* tree : {"drive", "patterns"}) {
    SCOPED_TRACE(tree);
    const auto by_window = TreeOf(site_.dir / tree);
    const auto by_cli = TreeOf(other / tree);
    EXPECT_EQ(by_window.size(), by_cli.size());
    for (const auto& [name, bytes] : by_cli) {
      const auto found = by_window.find(name);
      if (found == by_window.end()) {
        ADD_FAILURE() << name << " is missing";
      } else if (found->second != bytes) {
        ADD_FAILURE() << name << " differs";
      }
    }
  }
}

TEST_F(Win32WindowTest, KeysPressTheButtonsAndExitStopsARun) {
  Program program(site_);
  ASSERT_NE(program.form(), nullptr);
  HWND command1 = program.Control(kCommand1Id);
  HWND command2 = program.Control(kCommand2Id);
  HWND drive2 = program.Control(kDrive2Id);
  auto focus_becomes = [&](HWND wanted) {
    program.PingUntil([&] { return program.Focus() == wanted; }, 10s);
    return program.Focus() == wanted;
  };
  // Tab goes Execute, Exit, the drive list, and round again.
  EXPECT_TRUE(focus_becomes(command1));
  for (HWND next : {command2, drive2, command1}) {
    program.Keys({}, VK_TAB);
    EXPECT_TRUE(focus_becomes(next));
  }

  const std::string stopped = Tr("Stopped. Data sets converted: {1} of {2}.", {"0", "0"});
  {
    // Another conversion has the pattern-data directory: the run waits, and Exit stops it.
    HeldPatternDir held(site_);
    program.Keys({}, VK_SPACE);  // on Execute
    program.PingUntil([&] { return !program.Enabled(kCommand1Id); }, 10s);
    EXPECT_LT(program.PingUntil([&] { return program.MessageLine() != kProgressMessage; }, 10s),
              kLongestAnswer);
    program.Click(kCommand2Id);
    EXPECT_LT(program.WaitForMessageLine(stopped), kLongestAnswer);

    // Enter on the focused Execute runs again; the run goes on once the directory is free.
    EXPECT_TRUE(focus_becomes(command1));
    program.Keys({}, VK_RETURN);
    program.PingUntil([&] { return !program.Enabled(kCommand1Id); }, 10s);
    held.Release();
    EXPECT_LT(program.WaitForMessageLine(kConvertedMessage), kLongestAnswer);
  }
  // Alt+E is Execute: nothing is left to convert.
  program.Keys({VK_MENU}, 'E');
  program.PingUntil([&] { return program.MessageLine() == kNothingFoundMessage; }, 30s);

  // The last run stopped: Alt+X ends the program with the status that says so.
  HeldPatternDir held(site_);
  program.Keys({VK_MENU}, 'E');
  program.PingUntil([&] { return !program.Enabled(kCommand1Id); }, 10s);
  program.Keys({VK_MENU}, 'X');
  program.WaitForMessageLine(stopped);
  program.Keys({VK_MENU}, 'X');
  EXPECT_EQ(program.ExitStatus(), 130);
}

// The texts of a window and of every window inside it, one a line.
std::string AllTextOf(HWND window) {
  std::string text = TextOf(window) + "\n";
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM all) {
        *reinterpret_cast<std::string*>(all) += TextOf(child) + "\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

// The first box (a dialog) the process shows, within 30 seconds; null when none came.
HWND BoxOf(DWORD process) {
  struct Search {
    DWORD process;
    HWND box = nullptr;
  } search{process};
  const auto until = Clock::now() + 30s;
  while (search.box == nullptr && Clock::now() < until) {
    ::EnumWindows(
        [](HWND window, LPARAM value) {
          auto* found = reinterpret_cast<Search*>(value);
          DWORD owner = 0;
          ::GetWindowThreadProcessId(window, &owner);
          wchar_t window_class[16] = {};
          ::GetClassNameW(window, window_class, 16);
          if (owner != found->process || std::wstring(window_class) != L"#32770" ||
              !::IsWindowVisible(window)) {
            return TRUE;
          }
          found->box = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    std::this_thread::sleep_for(50ms);
  }
  return search.box;
}

class Win32WindowStartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitMessages(); }
};

TEST_F(Win32WindowStartTest, WithoutASettingTheProgramRefusesAndShowsWhereTheSettingGoes) {
  test::TempDir dir;
  const std::string settings = dir / "appdata/v4convert";
  Program program(dir / "appdata", false);
  HWND box = BoxOf(program.id());
  ASSERT_NE(box, nullptr) << "no box came";
  EXPECT_EQ(TextOf(box), kWindowCaption);
  const std::string text = AllTextOf(box);
  EXPECT_NE(text.find(kNoSettingMessage), std::string::npos) << text;
  EXPECT_NE(text.find(NativePath(settings + "/Patdat32.ini")), std::string::npos) << text;
  // The choice beside OK opens the folder chooser; OK ends the program, refused.
  EXPECT_NE(text.find(Tr("Select folder...")), std::string::npos) << text;
  ::SendMessageW(box, TDM_CLICK_BUTTON, IDOK, 0);
  EXPECT_EQ(program.ExitStatus(), 2);
  // The settings folder is made, and the empty settings file shows where the setting goes.
  EXPECT_EQ(test::ReadBytes(settings + kPathSeparator + "Patdat32.ini"), "");
}

}  // namespace
}  // namespace v4
