#pragma once

#include <string>

#include "io/file_system.hpp"

namespace v4 {

// A settings file ("Patdat32.ini", "Patdat.ini") names a pattern-data directory: its first line
// is thrown away and the first field of its second line, blanks around it dropped, is the
// value. The value is a prefix to which file names are appended directly, so a usable one
// ends with a separator ("/"; on Windows "\" as the old program wrote it, or "/"), and it is
// given back with the system's own separators. An absent or empty file, or one without a
// usable second line, gives the empty text, which means "no setting". An absent file is left
// behind empty where the folder allows it, so the user finds where the setting goes.
std::string ReadPatternDirSetting(FileSystem& fs, const std::string& settings_dir,
                                  const std::string& file_name);

// The value of the settings file at `existing`, an already resolved path of a file that is
// there, as ReadPatternDirSetting gives it.
std::string ReadPatternDirSettingFile(FileReader& fs, const std::string& existing);

// Writes the settings file `file_name` of `settings_dir` (made when absent) in the form the
// reader takes: "[PATDAT]" on the first line, `directory` on the second, in the system's form and
// ending with a separator so that file names are appended directly, in code page 932 with CR LF.
// The value is quoted when it holds a comma. The file takes its name by a rename, so it is either
// the previous one or the whole new one. A directory that code page 932 cannot spell, or that holds
// a double quote, cannot stand in the file: a failure naming it, and nothing is written. Gives the
// path written. `folder` as a settings file holds it: in the system's form, ending with a
// separator.
std::string PatternDirValue(const std::string& folder);

std::string WritePatternDirSetting(FileSystem& fs, const std::string& settings_dir,
                                   const std::string& file_name, const std::string& directory);

}  // namespace v4
