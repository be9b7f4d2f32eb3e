#pragma once

#include <string>

#include "convert/conversion_state.hpp"

namespace v4 {

// Start-up loads of the reference tables. Each absorbs its own failure: what could not be
// loaded stays empty and start-up goes on.

// The new KONNYU dictionary, from state.newPatternDir.
void LoadNewDictionaries(ConversionState& state);
// The four old dictionaries, from state.oldPatternDir.
void LoadOldDictionaries(ConversionState& state);
// The KS table, from "KSPCNTL.DAT" of state.newPatternDir.
void LoadPatternTables(ConversionState& state);

// Which fields of a dictionary record are kept besides code and name.
enum class DictionaryKind { kWithPattern, kCodeAndName };

// One dictionary file (the path names it, letter case aside), every record of six fields in
// file order. Empty lines and end-of-file bytes behind the last record are no record; a last
// record that the end cuts short takes empty fields. An absent file gives an empty dictionary;
// a file that cannot be read or a code or pattern number that does not fit 16 bits throws
// ConversionError.
SoilDictionary ReadSoilDictionary(FileSystem& fs, const std::string& path, DictionaryKind kind);

}  // namespace v4
