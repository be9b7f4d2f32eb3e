/*
 * Turns a settings request into up to three setting writes and an optional listing, and gives the
 * exit status. Directory values are made absolute and collected, then checked together, and only
 * then written one by one. A failed write ends the command at once and leaves the earlier writes
 * in place. The listing comes last, so it reads the files back after the writes. Results go to
 * `out`, warnings and failures to `err`.
 */
#include "app/cli/cli_settings.hpp"

#include <array>
#include <utility>
#include <vector>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/file_system.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "io/process.hpp"
#include "io/settings_file.hpp"
#include "run/settings_location.hpp"
#include "run/undo_recorder.hpp"

namespace v4 {
namespace {

constexpr const char* kProgram = "v4convert-cli: ";

struct SettingKind {
  const char* fileName;
  const char* label;  // what the file names, as --show-settings calls it
  // The reference files a conversion reads there; one that is missing is warned of.
  std::vector<const char*> referenceFiles;
};

// The object is static, so the pointers to it that RunSettingsCommand collects stay valid.
const SettingKind& NewSetting() {
  static const SettingKind kind{"Patdat32.ini",
                                TrLater("version-4 pattern-data directory"),
                                {"KISHITU.TXT", "XKISHITU.TXT", "KONNYU.TXT", "KSPAT.DAT",
                                 "KSPCNTL.DAT", "L1.txt", "L2.txt", "L3.txt"}};
  return kind;
}

const SettingKind& OldSetting() {
  static const SettingKind kind{
      "Patdat.ini",
      TrLater("old pattern-data directory"),
      {"KISHITU.TXT", "SHITU.TXT", "MAJIRI.TXT", "KONNYU.TXT", "KSPCNTL.DAT", "KSPAT.DAT"}};
  return kind;
}

// Tells three cases apart: no file, a file that names no directory, and a file with a value. Once
// the file is found, its found path is shown instead of the joined one.
std::string ShowLine(FileSystem& fs, const std::string& settings_dir, const SettingKind& kind) {
  const std::string path = JoinPath(settings_dir, kind.fileName);
  const std::optional<std::string> existing = FindFile(fs, path);
  const std::string label = Tr(kind.label);
  if (!existing) return Tr("{1}: not set (\"{2}\" does not exist)", {label, path});
  const std::string value = ReadPatternDirSettingFile(fs, *existing);
  if (value.empty()) return Tr("{1}: not set (\"{2}\" names none)", {label, *existing});
  return Tr("{1}: \"{2}\" (named by \"{3}\")", {label, value, *existing});
}

}  // namespace

int RunSettingsCommand(const SettingsRequest& request, std::ostream& out, std::ostream& err) {
  FileSystem& fs = SystemFileSystem();
  const std::string settings_dir = request.settingsDir.empty()
                                       ? DefaultSettingsDirectory()
                                       : NativePath(AbsolutePath(request.settingsDir));
  // Each entry holds the finished value, so the text that is checked is the same text that is
  // written.
  std::vector<std::pair<const SettingKind*, std::string>> writes;
  if (request.newPatternDir)
    writes.emplace_back(&NewSetting(), PatternDirValue(AbsolutePath(*request.newPatternDir)));
  if (request.oldPatternDir)
    writes.emplace_back(&OldSetting(), PatternDirValue(AbsolutePath(*request.oldPatternDir)));
  // Every directory is checked before any file is written.
  for (const auto& [kind, value] : writes) {
    // The first bad directory ends the command, so a good new directory given with a bad old one
    // is not written either.
    if (!fs.IsDirectory(value)) {
      err << kProgram << Tr("\"{1}\" is no folder: the {2} was not set", {value, Tr(kind->label)})
          << '\n';
      return 2;
    }
  }
  for (const auto& [kind, value] : writes) {
    for (const char* name : kind->referenceFiles) {
      // The name is appended with no separator, so this relies on the value ending in one.
      if (!FindFile(fs, value + name)) {
        err << kProgram << Tr("warning: {1}", {Tr("\"{1}\" holds no \"{2}\"", {value, name})})
            << '\n';
      }
    }
    try {
      // When both directories are given and the second write fails, the first setting stays
      // changed.
      const std::string path = WritePatternDirSetting(fs, settings_dir, kind->fileName, value);
      out << Tr("{1}: \"{2}\" (written to \"{3}\")", {Tr(kind->label), value, path}) << '\n';
    } catch (const ConversionError& failure) {
      err << kProgram << failure.what() << '\n';
      return 1;
    }
  }
  // Tests whether a number was given, not the number itself, so 0 is passed on as well.
  if (request.keepRuns) {
    try {
      const std::string path = WriteKeptRunsSetting(fs, settings_dir, *request.keepRuns);
      out << Tr("runs kept to be taken back: {1} (written to \"{2}\")",
                {std::to_string(*request.keepRuns), path})
          << '\n';
    } catch (const ConversionError& failure) {
      err << kProgram << failure.what() << '\n';
      return 1;
    }
  }
  if (request.show) {
    try {
      // The lines are evaluated in order, so a failure in a later read can come after earlier
      // lines were printed.
      out << Tr("settings folder: \"{1}\"", {settings_dir}) << '\n'
          << ShowLine(fs, settings_dir, NewSetting()) << '\n'
          << ShowLine(fs, settings_dir, OldSetting()) << '\n'
          << Tr("runs kept to be taken back: {1}",
                {std::to_string(ReadKeptRunsSetting(fs, settings_dir))})
          << '\n';
    } catch (const ConversionError& failure) {
      err << kProgram << failure.what() << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace v4
