#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tables/soil_name_dictionary.hpp"

namespace v4 {

// A binary file of the new KS pattern set as held in memory.
struct SharedBinaryFile {
  std::string path;   // where the file is (or goes)
  std::string bytes;  // empty when it is absent
};

// Where the next new line of "XKISHITU.TXT" goes, as the last registration left it, so that the
// next one need not read every line again: valid while the dictionary has `contentSize` bytes,
// which are then exactly its lines, each with CR LF.
struct ExtensionSlot {
  std::size_t contentSize = 0;
  std::size_t offset = 0;          // where the line it goes before begins (or the end)
  std::optional<double> previous;  // the code of the line before it
};

// The shared files of the new pattern directory that the layer conversion changes, read once
// and kept in step with every change made to them.
struct SharedCopies {
  SoilNameDictionary kishitu;   // "KISHITU.TXT"
  SoilNameDictionary xkishitu;  // "XKISHITU.TXT"
  SharedBinaryFile elements;    // "KSPAT.DAT"
  SharedBinaryFile control;     // "KSPCNTL.DAT"

  // The changes the copies hold that the files do not yet: for each file the first byte from
  // which its copy differs from it (nothing when they agree), and what the changes are, in
  // words.
  struct Unwritten {
    std::optional<std::size_t> kishitu, xkishitu, elements, control;
    std::string description;
  } unwritten;
  std::optional<ExtensionSlot> extensionSlot;
  // The number a new pattern would take by the records of the control copy, kept while that
  // copy stays unchanged: every layer name asks for it, and the copy grows with the drive.
  std::optional<std::int16_t> controlNewNumber;
  // Whether every control record of the control copy names element records the element copy
  // holds (see CheckControlRanges), kept while neither copy changes but by an insertion made
  // after the check, which keeps them so.
  bool controlRangesChecked = false;
};

// The two files of one component of the old patterns.
struct OldComponentFiles {
  std::string controlPath;  // empty when the file is absent
  std::string elementPath;
  std::string control;   // records of 36 bytes
  std::string elements;  // records of 20 bytes
  // Pattern number -> index (from 0) of the first control record that carries it.
  std::unordered_map<std::int16_t, std::size_t> firstByNumber;
  // The index of the first control record whose pattern number does not fit 16 bits.
  std::optional<std::size_t> firstUnfitNumber;
};

// The old pattern files of one old pattern directory, read once. Components: 1 = SHITU
// ("SIPCNTL.DAT", "SIPAT.DAT"), 2 = KISHITU ("KSPCNTL.DAT", "KSPAT.DAT"), 3 = MAJIRI
// ("MAPCNTL.DAT", "MAPAT.DAT"); element 0 is not used.
struct OldPatternSet {
  std::string directory;
  std::array<OldComponentFiles, 4> components;
};

// What the pattern conversion keeps for a run besides the KS table.
struct PatternState {
  std::optional<SharedCopies> shared;  // loaded at the first lookup of a soil name
  std::optional<OldPatternSet> old;    // loaded when the first new pattern is composed
  // While a data set's layers are converted, or a run's data sets until they are flushed, their
  // changes of the shared files are collected in the copies and written together (see
  // SharedChangeCollection).
  bool collecting = false;
  // Set while a unit taken from the copies (TakeCollectedChanges) is written on another thread
  // and not yet known to be written: the copies are then ahead of the files by design, and are
  // neither checked against them nor written from until it is settled.
  bool unitInFlight = false;
};

}  // namespace v4
