#include "tables/load_tables.hpp"

namespace v4 {

// The dictionaries and the KS table come with the layer conversion; until then they stay
// empty, which the conversion treats as "not loaded".
void LoadNewDictionaries(ConversionState&) {}
void LoadOldDictionaries(ConversionState&) {}
void LoadPatternTables(ConversionState&) {}

}  // namespace v4
