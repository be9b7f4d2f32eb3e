#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io/file_names.hpp"
#include "state/conversion_state.hpp"

namespace v4::test {

// Paths in tests are UTF-8, as in the program; this is the std::filesystem form of one (which
// on Windows does not take a plain std::string as UTF-8).
std::filesystem::path FsPath(const std::string& utf8_path);

// A fresh empty folder for one test, removed with everything in it afterwards. Its paths are
// in the system's own form: on Windows "\" separates, also in the names given to operator/.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path(), the separator and the name, its "/" written as the system writes separators
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

// Code page 932 bytes of UTF-8 text; text from UTF-8, and UTF-8 from text.
std::string Cp(const std::string& utf8);
std::u16string Text(const std::string& utf8);
std::string Utf8(std::u16string_view text);

// Success when `work` fails with a ConversionError whose message names `file` (and holds
// `text`), a failure saying what happened otherwise. A range failure (NumberRangeError) that
// leaves `work` names no file and is a failure too.
::testing::AssertionResult FailsNaming(const std::function<void()>& work, const std::string& file,
                                       const std::string& text = "");
// The message of the ConversionError that `work` throws; "" and a failure of the test when it
// throws none.
std::string FailureMessage(const std::function<void()>& work);

// Ends the test process with a message when the test is still running `seconds` later, so that
// a call that blocks (an open of a FIFO, say) fails the test instead of hanging it.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

// Writes UTF-8 text as code page 932, each "\n" becoming CR LF. Folders are created as needed.
void WriteCp932(const std::string& path, const std::string& utf8_text);
// Writes bytes exactly as given.
void WriteBytes(const std::string& path, const std::string& bytes);
// Reads a code page 932 file as UTF-8 text, each CR LF becoming "\n".
std::string ReadCp932(const std::string& path);
std::string ReadBytes(const std::string& path);
bool Exists(const std::string& path);

// False where the file system takes two names that differ only in letter case for one (on
// Windows, as a rule); tests that need two such files are skipped there.
bool HoldsNamesDifferingInCase(const TempDir& dir);

// The lines of a code page 932 file as UTF-8, without their CR LF; fails the test when a line
// does not end with CR LF.
std::vector<std::string> ReadLines(const std::string& path);

// Little-endian record helpers for the binary pattern files.
std::string Int16Bytes(std::int16_t value);
std::string Int32Bytes(std::int32_t value);

// The code lists every data-set conversion needs in the new pattern-data directory
// ("L1.txt", "L2.txt", "L3.txt" for the title sheets), written empty where they are absent.
void WriteEmptyReferenceLists(const std::string& new_pattern_dir);

// A state for a test: the real file system, a settings folder with "Patdat32.ini" naming
// `new_pattern_dir` (and "Patdat.ini" naming `old_pattern_dir` when it is not empty), the
// directories set as start-up would set them, and dataSetDir.
struct StateFixture {
  explicit StateFixture(const TempDir& root);
  std::string settingsDir;
  std::string newPatternDir;  // ends with "/"
  std::string oldPatternDir;  // ends with "/"
  std::string dataSetDir;     // no trailing "/"
  ConversionState state;
};

// One data set of a test: a fresh folder with the settings, both pattern-data directories and
// one data-set folder, and the state a run would have for it. Text is written as code page 932
// from UTF-8, each "\n" a CR LF.
struct DataSet {
  // A file of the data set, of the new pattern-data directory (where the code lists of the
  // steps and the title sheets are) and of the old one.
  std::string Data(const std::string& name) const { return JoinPath(fixture.dataSetDir, name); }
  std::string List(const std::string& name) const { return fixture.newPatternDir + name; }
  std::string OldList(const std::string& name) const { return fixture.oldPatternDir + name; }
  void WriteData(const std::string& name, const std::string& text) const {
    WriteCp932(Data(name), text);
  }
  void WriteList(const std::string& name, const std::string& text) const {
    WriteCp932(List(name), text);
  }
  void WriteOldList(const std::string& name, const std::string& text) const {
    WriteCp932(OldList(name), text);
  }
  std::vector<std::string> LinesOf(const std::string& name) const { return ReadLines(Data(name)); }
  bool HasData(const std::string& name) const { return Exists(Data(name)); }

  TempDir root;
  StateFixture fixture{root};
  ConversionState& state = fixture.state;
};

// A test of conversions over one data set.
class DataSetTest : public ::testing::Test, protected DataSet {};

using Lines = std::vector<std::string>;

}  // namespace v4::test
