// v4convert-screenshot.exe: pictures of the Win32 window for people to look at, taken from the
// screen (`make windows-screenshot` runs it under Xvfb, Wine drawing through X11).
//
//   v4convert-screenshot.exe APPDATA_FOLDER PATTERN_LOCK_FILE OUTPUT_FOLDER
//
// Starts v4convert.exe (beside itself) with %APPDATA% set to APPDATA_FOLDER, whose
// "v4convert" folder holds the settings and the folder used last, and writes into OUTPUT_FOLDER
// "v4convert.png" as the window opens, "v4convert-drive-list.png" with the drive list open,
// "v4convert-running.png" while a run waits for the pattern-data directory (this program holds
// PATTERN_LOCK_FILE meanwhile) and "v4convert-finished.png" with the outcome in the message
// line. The run converts the drive selected: give it a copy.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/window/win32/control_ids.hpp"
#include "io/win32_support.hpp"

namespace {

using namespace v4::window::win32;
using namespace std::chrono_literals;

// The table is built once, on the first call. Inverting on entry and on return lets an earlier
// result be passed as `crc` to carry on over more bytes; the default 0 starts afresh.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // Bits leave at the low end, so the polynomial stands in its reflected form. For n = 128,
      // seven shifts bring c to 1 and the eighth step gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, as PNG and the zlib checksum need: 800 is appended as 00 00 03 20.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers the type and the data; `type` must hold
// at least four characters. Empty data still makes a whole chunk.
void Chunk(std::vector<std::uint8_t>& png, const char* type,
           const std::vector<std::uint8_t>& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32(png, Crc32(body.data(), body.size()));
}

// An RGB picture as a PNG of stored (uncompressed) deflate blocks: large, but needing nothing.
std::vector<std::uint8_t> Png(int width, int height, const std::vector<std::uint8_t>& rgb) {
  // Each row gains one leading byte, so `raw` ends up with height * (1 + width * 3) bytes.
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3;
    raw.insert(raw.end(), row, row + width * 3);
  }
  // The zlib header: read as one big-endian number, its two bytes must be a multiple of 31 (0x7801
  // = 31 * 991).
  std::vector<std::uint8_t> z{0x78, 0x01};
  // Adler-32 of the uncompressed bytes, not of the blocks. The remainder taken at each step keeps
  // both sums within 16 bits, so they can be packed into one word.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block's length has 16 bits, so 150000 bytes become blocks of 65535, 65535 and 18930.
  // The `at == 0` test lets empty input through once, because a stream needs a final block.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    const std::size_t size = std::min<std::size_t>(65535, raw.size() - at);
    // The low bit marks the last block; the zero bits above it say "stored" and pad to the byte
    // boundary.
    z.push_back(at + size == raw.size() ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(size));
    z.push_back(static_cast<std::uint8_t>(size >> 8));
    // The length is followed by its complement, which decoders check. Both go low byte first,
    // unlike the numbers written by Put32.
    z.push_back(static_cast<std::uint8_t>(~size));
    z.push_back(static_cast<std::uint8_t>(~size >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    if (raw.empty()) break;
  }
  Put32(z, (b << 16) | a);
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  // Eight bits per sample, colour type 2 (RGB), then the standard compression and filter methods
  // and no interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

// The screen where `window` lies, its frame included, as a PNG file.
bool Capture(HWND window, const std::wstring& path) {
  ::RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  // The pixels are read from the screen, not from the window, so the repaint needs time to arrive
  // there.
  std::this_thread::sleep_for(700ms);
  RECT place{};
  ::GetWindowRect(window, &place);
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so its rows come in the order Png() expects.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  // With four bytes a pixel the rows need no padding, and the copy below can run through them as
  // one array.
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  // `bits` points into memory owned by the bitmap, so the pixels must be copied out before
  // DeleteObject.
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  const auto* bgra = static_cast<const std::uint8_t*>(bits);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    // GDI stores blue, green, red and an unused byte; PNG wants red first.
    rgb[i * 3] = bgra[i * 4 + 2];
    rgb[i * 3 + 1] = bgra[i * 4 + 1];
    rgb[i * 3 + 2] = bgra[i * 4];
  }
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  const std::vector<std::uint8_t> png = Png(width, height, rgb);
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose stands first so that the file is closed even after a short write; its own failure
  // counts too, as buffered bytes may be written only then.
  return std::fclose(file) == 0 && written;
}

// Carries the process id into MatchForm and the window handle back out; `window` stays null until
// one matches.
struct Found {
  DWORD process;
  HWND window = nullptr;
};

// Returning FALSE ends the enumeration at the first match. A form that is not yet visible is
// passed over, to be found by a later enumeration.
BOOL CALLBACK MatchForm(HWND window, LPARAM found_value) {
  auto* found = reinterpret_cast<Found*>(found_value);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t window_class[64] = {};
  ::GetClassNameW(window, window_class, 64);
  if (owner == found->process && std::wstring(window_class) == kForm1Class &&
      ::IsWindowVisible(window)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

// Tests before each sleep, 600 times 50 ms apart: about 30 seconds before it gives up with false.
bool WaitFor(bool (*done)(HWND), HWND window) {
  for (int i = 0; i < 600; ++i) {
    if (done(window)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(
        stderr, "usage: v4convert-screenshot.exe APPDATA_FOLDER PATTERN_LOCK_FILE OUTPUT_FOLDER\n");
    return 2;
  }
  const std::wstring out = std::wstring(argv[3]) + L"\\";
  std::wstring program(MAX_PATH, L'\0');
  program.resize(::GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
  // Keeps everything up to the last separator: C:\t\v4convert-screenshot.exe gives
  // C:\t\v4convert.exe.
  program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"v4convert.exe";
  ::SetEnvironmentVariableW(L"APPDATA", argv[1]);

  // Quoted because the folder may contain spaces. CreateProcessW may write to this buffer, so it
  // cannot be a literal.
  std::wstring command_line = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The null environment makes the child inherit this process's, which is why APPDATA is set
  // beforehand.
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    std::fprintf(stderr, "v4convert-screenshot: cannot start v4convert.exe\n");
    return 1;
  }
  Found found{process.dwProcessId};
  for (int i = 0; i < 600 && found.window == nullptr; ++i) {
    ::EnumWindows(MatchForm, reinterpret_cast<LPARAM>(&found));
    std::this_thread::sleep_for(50ms);
  }
  int status = 0;
  if (found.window == nullptr) {
    std::fprintf(stderr, "v4convert-screenshot: v4convert.exe showed no window\n");
    status = 1;
  } else {
    // GetDlgItem looks at direct children only, so the controls inside the picture are reached
    // through it.
    HWND picture = ::GetDlgItem(found.window, kPicture1Id);
    HWND drive2 = ::GetDlgItem(picture, kDrive2Id);
    // A failed picture sets the status to 1 but does not keep the later ones from being taken.
    status |= Capture(found.window, out + L"v4convert.png") ? 0 : 1;

    // The pointer away from the list, which would otherwise pick the entry below it.
    ::SetCursorPos(0, 0);
    ::SendMessageW(drive2, CB_SHOWDROPDOWN, TRUE, 0);
    status |= Capture(found.window, out + L"v4convert-drive-list.png") ? 0 : 1;
    ::SendMessageW(drive2, CB_SHOWDROPDOWN, FALSE, 0);

    // Another conversion has the pattern-data directory: the run waits with its progress shown.
    HANDLE lock =
        ::CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The zeroed offset and the largest length lock the whole file. The lock must be held before
    // the click below, or the run would not have to wait.
    OVERLAPPED at{};
    ::LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at);
    ::SendMessageW(::GetDlgItem(picture, kCommand1Id), BM_CLICK, 0, 0);
    // Time for the run's thread to meet the lock and for the window's polling to show it.
    std::this_thread::sleep_for(500ms);
    status |= Capture(found.window, out + L"v4convert-running.png") ? 0 : 1;
    ::UnlockFileEx(lock, 0, MAXDWORD, MAXDWORD, &at);
    ::CloseHandle(lock);
    // The button is disabled while a run goes on, so its being enabled again marks the end.
    WaitFor([](HWND command1) { return ::IsWindowEnabled(command1) != 0; },
            ::GetDlgItem(picture, kCommand1Id));
    status |= Capture(found.window, out + L"v4convert-finished.png") ? 0 : 1;
    ::SendMessageW(::GetDlgItem(picture, kCommand2Id), BM_CLICK, 0, 0);
  }
  ::WaitForSingleObject(process.hProcess, 10000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Tells whether the window appeared and the pictures were written; the exit status of
  // v4convert.exe is not read.
  return status;
}
