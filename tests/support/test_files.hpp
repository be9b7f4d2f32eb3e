#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/conversion_state.hpp"
#include "io/file_names.hpp"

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

// A test of one conversion: a fresh folder with the settings, both pattern-data directories and
// one data-set folder, and the state a run would have for it.
class ConversionTest : public ::testing::Test {
 protected:
  ConversionTest() : fixture_(root_), state_(fixture_.state) {}
  std::string DataFile(const std::string& name) const {
    return JoinPath(fixture_.dataSetDir, name);
  }

  TempDir root_;
  StateFixture fixture_;
  ConversionState& state_;
};

}  // namespace v4::test
