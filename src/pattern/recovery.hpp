#pragma once

#include <string>
#include <vector>

#include "state/conversion_state.hpp"

namespace v4 {

// A change of several shared reference files of state.newPatternDir that must happen as one:
// after a crash at any moment, either all of them are as before or all as after.
//
// Each file's complete new content is written and made durable under a temporary name beside
// it. Then a small record of the change ("V4CONVERT.JNL", itself written under a temporary name
// and renamed) names every temporary file and the file it replaces; from the moment that record
// exists the change counts as made. The temporary files then take their files' names by
// atomic renames, and the record is deleted. RecoverSharedFiles finishes a change whose record
// exists and removes the temporary files of one whose record does not.
struct SharedFileChange {
  std::string temporaryName;  // one of kUnitTemporaryNames
  std::string target;         // the path of the file it replaces (or creates)
  std::string bytes;          // the file's complete new content
};

struct SharedFileUnit {
  std::string description;  // one line, for whoever finds an unfinished record
  std::vector<SharedFileChange> changes;
};

// The names the units use in state.newPatternDir: the record, and the temporary names of the
// record and of each shared file a unit changes. RecoverSharedFiles removes the temporary
// files when no record exists, so every unit takes its temporary names from here.
// They are fixed names, which is safe only because one conversion at a time holds the pattern
// directory (from before start-up recovers until its run ends): no other process writes,
// renames or removes them meanwhile.
inline constexpr const char* kUnitRecordName = "V4CONVERT.JNL";
inline constexpr const char* kUnitRecordTemporaryName = "V4CONVERT.JNL.TMP";
inline constexpr const char* kXkishituTemporaryName = "XKISHITU.TMP";
inline constexpr const char* kKishituTemporaryName = "KISHITU.TXT.v4new";
inline constexpr const char* kElementTemporaryName = "KSPAT.DAT.v4new";
inline constexpr const char* kControlTemporaryName = "KSPCNTL.DAT.v4new";
inline constexpr const char* kUnitTemporaryNames[] = {kXkishituTemporaryName, kKishituTemporaryName,
                                                      kElementTemporaryName, kControlTemporaryName};

// Writes the unit as described above. A failure throws ConversionError; a failure before the
// record exists leaves every shared file as it was.
void CommitSharedFileUnit(ConversionState& state, const SharedFileUnit& unit);

// Finishes or undoes a change of the shared reference files of state.newPatternDir that an
// earlier run left unfinished. Start-up calls it before the tables are loaded, and the layer
// conversion before it reads the shared files.
void RecoverSharedFiles(ConversionState& state);

}  // namespace v4
