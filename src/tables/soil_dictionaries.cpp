/*
 * Keeps dictionary entries in a vector, with two maps giving the first position of each code and
 * name. The pointers returned by lookups point into that vector, so a later Add or Clear can
 * invalidate them.
 */
#include "tables/soil_dictionaries.hpp"

#include <cmath>

namespace v4 {

void SoilDictionary::Add(DictionaryEntry entry) {
  std::size_t index = entries_.size();
  firstByCode_.try_emplace(entry.code, index);
  firstByName_.try_emplace(entry.name, index);
  // Moved last, because the maps above still read its code and name.
  entries_.push_back(std::move(entry));
}

void SoilDictionary::Clear() {
  entries_.clear();
  firstByCode_.clear();
  firstByName_.clear();
}

const DictionaryEntry* SoilDictionary::FindCode(double code) const {
  // The range test must precede the cast below; NaN fails the trunc comparison, as it equals
  // nothing.
  if (code == 0 || code != std::trunc(code) || code < -32768.0 || code > 32767.0) return nullptr;
  auto found = firstByCode_.find(static_cast<std::int16_t>(code));
  return found == firstByCode_.end() ? nullptr : &entries_[found->second];
}

const DictionaryEntry* SoilDictionary::FindName(std::u16string_view name) const {
  auto found = firstByName_.find(std::u16string(name));
  return found == firstByName_.end() ? nullptr : &entries_[found->second];
}

std::u16string SoilDictionary::NameFor(double code) const {
  const DictionaryEntry* entry = FindCode(code);
  return entry ? entry->name : std::u16string();
}

std::int16_t SoilDictionary::PatternFor(double code) const {
  const DictionaryEntry* entry = FindCode(code);
  return entry ? entry->pattern : std::int16_t{0};
}

}  // namespace v4
