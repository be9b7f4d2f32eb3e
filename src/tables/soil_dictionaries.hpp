#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace v4 {

// One record of a soil-term dictionary, in file order.
struct DictionaryEntry {
  std::int16_t code = 0;
  std::u16string name;
  std::int16_t pattern = 0;  // the old pattern number (KISHITU, SHITU, MAJIRI only)
};

// A soil-term dictionary: its entries in file order (codes and names may repeat) with an
// index, so that a lookup finds the first entry in file order without a walk over the list.
class SoilDictionary {
 public:
  void Add(DictionaryEntry entry);
  void Clear();

  const std::vector<DictionaryEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // The first entry whose code equals `code` as a number; none for 0, for a code with a
  // fraction and for one no entry has.
  const DictionaryEntry* FindCode(double code) const;
  // The first entry whose name is exactly `name` (every character alike).
  const DictionaryEntry* FindName(std::u16string_view name) const;

  // The name and the pattern number for a code: empty text and 0 when no entry has it.
  std::u16string NameFor(double code) const;
  std::int16_t PatternFor(double code) const;

 private:
  std::vector<DictionaryEntry> entries_;
  std::unordered_map<std::int16_t, std::size_t> firstByCode_;
  std::unordered_map<std::u16string, std::size_t> firstByName_;
};

// The dictionaries loaded at start-up; fixed afterwards. A dictionary whose file could not be
// loaded is empty.
struct SoilDictionaries {
  SoilDictionary oldKishituTable;  // "KISHITU.TXT" of the old pattern directory
  SoilDictionary oldShituTable;    // "SHITU.TXT"
  SoilDictionary oldMajiriTable;   // "MAJIRI.TXT"
  SoilDictionary oldKonnyuTable;   // "KONNYU.TXT" (code and name only)
  SoilDictionary newKonnyuTable;   // "KONNYU.TXT" of the new pattern directory
};

}  // namespace v4
