#pragma once

#include <array>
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

// The records of six fields that the record reader reads from `bytes`, as from a file.
std::vector<SoilNameRecord> ReadSixFieldRecords(std::string_view bytes);

}  // namespace v4
