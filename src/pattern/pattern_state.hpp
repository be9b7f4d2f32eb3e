#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace v4 {

// One record of a soil-name dictionary as the record reader reads it: fields 1 to 6
// (element 0 is not used).
struct SoilNameRecord {
  std::array<std::u16string, 7> fields;
};

// The in-memory copy of "KISHITU.TXT" or "XKISHITU.TXT" of the new pattern directory: its
// bytes, its records read six fields at a time exactly as from the file, and an index of the
// first record of each name. It is replaced, never patched, whenever the file changes, so
// every lookup gives what reading the file anew would give.
class SoilNameDictionary {
 public:
  // `path` is where the file is (or goes); `bytes` its content, empty when it is absent.
  void Adopt(std::string path, std::string bytes);

  const std::string& path() const { return path_; }
  const std::string& bytes() const { return bytes_; }
  const std::vector<SoilNameRecord>& records() const { return records_; }

  // The first record, in file order, whose field 2 is exactly `name`. Of the records whose
  // field 2 occurs in the name the longest wins, the first of equal length; the winner equals
  // the name exactly when some record does, and then it is the first such record.
  const SoilNameRecord* FindExact(std::u16string_view name) const;

 private:
  std::string path_;
  std::string bytes_;
  std::vector<SoilNameRecord> records_;
  std::unordered_map<std::u16string, std::size_t> firstByName_;
};

// A binary file of the new KS pattern set as held in memory.
struct SharedBinaryFile {
  std::string path;   // where the file is (or goes)
  std::string bytes;  // empty when it is absent
};

// The shared files of the new pattern directory that the layer conversion changes, read once
// and kept in step with every change written to them.
struct SharedCopies {
  SoilNameDictionary kishitu;   // "KISHITU.TXT"
  SoilNameDictionary xkishitu;  // "XKISHITU.TXT"
  SharedBinaryFile elements;    // "KSPAT.DAT"
  SharedBinaryFile control;     // "KSPCNTL.DAT"
};

// The two files of one component of the old patterns.
struct OldComponentFiles {
  std::string controlPath;  // empty when the file is absent
  std::string elementPath;
  std::string control;   // records of 36 bytes
  std::string elements;  // records of 20 bytes
  // Pattern number -> index (from 0) of the first control record that carries it.
  std::unordered_map<std::int16_t, std::size_t> firstByNumber;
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
};

}  // namespace v4
