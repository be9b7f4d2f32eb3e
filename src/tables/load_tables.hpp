#pragma once

#include <string>
#include <vector>

#include "io/file_system.hpp"
#include "tables/pattern_table.hpp"
#include "tables/soil_dictionaries.hpp"

namespace v4 {

// Start-up loads of the reference tables. Each absorbs its own failure: what could not be
// loaded stays empty and start-up goes on.

// The start-up dictionaries: the new KONNYU dictionary from `newPatternDir` and, when
// `oldPatternDir` is set, the four old ones from it. A dictionary that cannot be loaded is
// empty; the others are loaded all the same. Each one left empty so is told in `warnings`,
// one line naming the failure, when it is given.
SoilDictionaries LoadDictionaries(FileReader& fs, const std::string& newPatternDir,
                                  const std::string& oldPatternDir,
                                  std::vector<std::string>* warnings = nullptr);
// The KS table, from "KSPCNTL.DAT" of `newPatternDir`; empty when "KSPAT.DAT" holds nothing.
PatternTable LoadPatternTable(FileReader& fs, const std::string& newPatternDir);

// Which fields of a dictionary record are kept besides code and name.
enum class DictionaryKind { kWithPattern, kCodeAndName };

// One dictionary file (the path names it, letter case aside), every record of six fields in
// file order. Empty lines and end-of-file bytes behind the last record are no record; a last
// record that the end cuts short takes empty fields. An absent file gives an empty dictionary;
// a file that cannot be read or a code or pattern number that does not fit 16 bits throws
// ConversionError.
SoilDictionary ReadSoilDictionary(FileReader& fs, const std::string& path, DictionaryKind kind);

}  // namespace v4
