#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace v4 {

// One record of a soil-term dictionary, in file order.
struct DictionaryEntry {
  std::int16_t code = 0;
  std::u16string name;
  std::int16_t pattern = 0;  // the old pattern number (KISHITU, SHITU, MAJIRI only)
};

// The dictionaries loaded at start-up; fixed afterwards.
struct SoilDictionaries {
  std::vector<DictionaryEntry> oldKishitu;
  std::vector<DictionaryEntry> oldShitu;
  std::vector<DictionaryEntry> oldMajiri;
  std::vector<DictionaryEntry> oldKonnyu;
  std::vector<DictionaryEntry> newKonnyu;
};

}  // namespace v4
