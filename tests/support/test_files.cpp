/*
 * Gives tests their temporary folders, files in code page 932, checks on thrown errors and a
 * prepared conversion state. Paths are held as UTF-8 strings and pass through FsPath whenever
 * std::filesystem or a stream needs them. Text files are built on the plain byte functions:
 * writing adds carriage returns and then encodes, reading decodes and then takes them out.
 * StateFixture combines these helpers and expects a TempDir that outlives its use of the folders.
 */
#include "support/test_files.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/numeric_text.hpp"
#include "io/path_form.hpp"

namespace v4::test {

std::filesystem::path FsPath(const std::string& utf8_path) {
  // A u8string tells the path constructor that the bytes are UTF-8; a plain string would be read
  // in the system's narrow encoding on Windows.
  return std::filesystem::path(std::u8string(utf8_path.begin(), utf8_path.end()));
}

TempDir::TempDir() {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = temp / ("v4test-" + std::to_string(random()));
    // create_directory is false when the name is taken: then another is drawn.
    if (std::filesystem::create_directory(candidate)) {
      const std::u8string utf8 = candidate.u8string();
      path_ = NativePath(std::string(utf8.begin(), utf8.end()));
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away rights on the folder, and without them its entries could not be
  // removed. Only the top folder gets them back. Both calls report through `ignored`, so the
  // destructor does not throw.
  std::filesystem::permissions(FsPath(path_), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(FsPath(path_), ignored);
}

std::string TempDir::operator/(const std::string& name) const {
  return path_ + kPathSeparator + NativePath(name);
}

#ifdef _WIN32
// The tests that could block (FIFOs) are POSIX ones; on Windows the guard watches nothing.
HangGuard::HangGuard(unsigned) {}
HangGuard::~HangGuard() = default;
#else
namespace {

// Runs as a signal handler, so it keeps to write and _exit, which may be called there; stdio could
// deadlock on a lock held by the interrupted code. The size less one leaves out the closing null
// character.
void EndHungTest(int) {
  static const char kMessage[] = "the test hung and was ended\n";
  [[maybe_unused]] ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
  ::_exit(124);
}

}  // namespace

// A process has a single alarm clock, so a second guard replaces the time of the first, and the
// end of either one cancels the alarm.
HangGuard::HangGuard(unsigned seconds) {
  std::signal(SIGALRM, EndHungTest);
  ::alarm(seconds);
}

HangGuard::~HangGuard() { ::alarm(0); }
#endif

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::path p = FsPath(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write test file " + path);
}

void WriteCp932(const std::string& path, const std::string& utf8_text) {
  std::string with_crlf;
  for (char c : utf8_text) {
    // A CR goes in before each "\n" without a look at what precedes it, so the text must use bare
    // "\n": "\r\n" would become CR CR LF. Working byte by byte is sound, since no byte of a longer
    // UTF-8 character equals "\n".
    if (c == '\n') with_crlf += '\r';
    with_crlf += c;
  }
  WriteBytes(path, EncodeCp932(Utf8ToText(with_crlf)));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test file " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string ReadCp932(const std::string& path) {
  std::string utf8 = TextToUtf8(DecodeCp932(ReadBytes(path)));
  std::string result;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Only a CR directly before LF is dropped. A lone CR stays, so "a\r\nb\rc" reads as "a\nb\rc"
    // and a stray one still shows up in a comparison.
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    result += utf8[i];
  }
  return result;
}

std::string Cp(const std::string& utf8) { return EncodeCp932(Utf8ToText(utf8)); }
std::u16string Text(const std::string& utf8) { return Utf8ToText(utf8); }
std::string Utf8(std::u16string_view text) { return TextToUtf8(text); }

::testing::AssertionResult FailsNaming(const std::function<void()>& work, const std::string& file,
                                       const std::string& text) {
  try {
    work();
  } catch (const NumberRangeError& error) {
    // A range failure is turned down whatever its message holds, even if the file name happens to
    // be in it. Exceptions of unrelated types are not caught here and reach the caller.
    return ::testing::AssertionFailure()
           << "a range failure, which names no file: " << error.what();
  } catch (const ConversionError& error) {
    const std::string message = error.what();
    if (message.find(file) == std::string::npos) {
      return ::testing::AssertionFailure()
             << "the failure does not name " << file << ": " << message;
    }
    if (message.find(text) == std::string::npos) {
      return ::testing::AssertionFailure()
             << "the failure does not say " << text << ": " << message;
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no failure";
}

std::string FailureMessage(const std::function<void()>& work) {
  try {
    work();
  } catch (const ConversionError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no failure";
  return "";
}

bool Exists(const std::string& path) { return std::filesystem::exists(FsPath(path)); }

bool HoldsNamesDifferingInCase(const TempDir& dir) {
  const std::string lower = dir / "case-probe";
  const std::string upper = dir / "CASE-PROBE";
  WriteBytes(lower, "a");
  WriteBytes(upper, "b");
  // Where case does not count, both names lead to one file and the second write replaces "a" with
  // "b". The second remove then finds nothing, which std::filesystem::remove reports by its result
  // and not by an exception.
  const bool two = ReadBytes(lower) == "a";
  std::filesystem::remove(FsPath(lower));
  std::filesystem::remove(FsPath(upper));
  return two;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::string bytes = ReadBytes(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    // The search runs on the undecoded bytes. That works because the second byte of a double-byte
    // character in code page 932 is 0x40 or higher, so it is never CR or LF.
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << path << ": last line has no CR LF";
      // The rest of the file still counts as a line. `start` then lands two past the end, which
      // ends the loop.
      end = bytes.size();
    }
    lines.push_back(TextToUtf8(DecodeCp932(bytes.substr(start, end - start))));
    start = end + 2;
  }
  return lines;
}

std::string Int16Bytes(std::int16_t value) {
  // The unsigned form makes the shift bring in zeros for negative values too: -2 is 0xFFFE and
  // gives the bytes FE FF.
  auto u = static_cast<std::uint16_t>(value);
  return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

std::string Int32Bytes(std::int32_t value) {
  // Lowest byte first: 1000 is 0x000003E8 and gives E8 03 00 00.
  auto u = static_cast<std::uint32_t>(value);
  return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
          static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
}

void WriteEmptyReferenceLists(const std::string& new_pattern_dir) {
  for (const char* list : {"L1.txt", "L2.txt", "L3.txt"}) {
    // The name is appended directly, so the directory must end with its separator. A list that a
    // test has already written keeps its content.
    std::string path = new_pattern_dir + list;
    if (!Exists(path)) WriteBytes(path, "");
  }
}

StateFixture::StateFixture(const TempDir& root)
    : settingsDir(root / "settings"),
      newPatternDir(root / "new/"),
      oldPatternDir(root / "old/"),
      dataSetDir(root / "data/site"),
      state(SystemFileSystem()) {
  std::filesystem::create_directories(FsPath(settingsDir));
  std::filesystem::create_directories(FsPath(newPatternDir));
  std::filesystem::create_directories(FsPath(oldPatternDir));
  std::filesystem::create_directories(FsPath(dataSetDir));
  // On Windows the directories are written with "\" and end with it, as the old program wrote
  // them.
  WriteCp932(root / "settings/Patdat32.ini", "[PATDAT]\n" + newPatternDir + "\n");
  WriteCp932(root / "settings/Patdat.ini", "[PATDAT]\n" + oldPatternDir + "\n");
  // The state gets the same strings that went into the settings files, so a test that reads the
  // settings and one that uses the state directly work on the same folders.
  state.settingsDir = settingsDir;
  state.newPatternDir = newPatternDir;
  state.oldPatternDir = oldPatternDir;
  state.dataSetDir = dataSetDir;
}

}  // namespace v4::test
