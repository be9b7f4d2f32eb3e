#include "tables/load_tables.hpp"

#include <optional>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"

namespace v4 {
namespace {

// Each dictionary is its own unit: one that cannot be loaded stays empty, and the others are
// loaded all the same, so a missing file never drops words from the other dictionaries.
void LoadInto(SoilDictionary& table, FileSystem& fs, const std::string& path, DictionaryKind kind) {
  table.Clear();
  try {
    table = ReadSoilDictionary(fs, path, kind);
  } catch (const ConversionError&) {
    table.Clear();
  }
}

}  // namespace

SoilDictionary ReadSoilDictionary(FileSystem& fs, const std::string& path, DictionaryKind kind) {
  SoilDictionary table;
  std::optional<std::string> existing = FindFile(fs, path);
  if (!existing) return table;
  RecordReader reader(fs, *existing);
  std::u16string cells[7];
  std::int64_t record = 0;
  while (reader.ReadRecord(6, cells)) {
    ++record;
    try {
      DictionaryEntry entry;
      entry.code = RoundToInteger(TextToNumber(cells[1]));
      entry.name = cells[2];
      if (kind == DictionaryKind::kWithPattern) {
        entry.pattern = RoundToInteger(TextToNumber(cells[6]));
      }
      table.Add(std::move(entry));
    } catch (const NumberRangeError& error) {
      ThrowDataError(std::string(error.what()) + " in record " + std::to_string(record) + " of \"" +
                     *existing + "\"");
    }
  }
  return table;
}

void LoadNewDictionaries(ConversionState& state) {
  // The new soil-name dictionary itself is read by the layer conversion when it needs it; the
  // KONNYU dictionary does not depend on it.
  LoadInto(state.dictionaries.newKonnyuTable, state.fs, state.NewPatternFile("KONNYU.TXT"),
           DictionaryKind::kCodeAndName);
}

void LoadOldDictionaries(ConversionState& state) {
  SoilDictionaries& d = state.dictionaries;
  LoadInto(d.oldKishituTable, state.fs, state.OldPatternFile("KISHITU.TXT"),
           DictionaryKind::kWithPattern);
  LoadInto(d.oldShituTable, state.fs, state.OldPatternFile("SHITU.TXT"),
           DictionaryKind::kWithPattern);
  LoadInto(d.oldMajiriTable, state.fs, state.OldPatternFile("MAJIRI.TXT"),
           DictionaryKind::kWithPattern);
  LoadInto(d.oldKonnyuTable, state.fs, state.OldPatternFile("KONNYU.TXT"),
           DictionaryKind::kCodeAndName);
}

void LoadPatternTables(ConversionState& state) {
  // Only the length of the element file counts: without elements nothing is loaded. Neither
  // file is created here; the first pattern inserted creates them.
  std::int64_t elements = FileSizeOf(state.fs, state.NewPatternFile("KSPAT.DAT"));
  std::optional<std::string> control = FindFile(state.fs, state.NewPatternFile("KSPCNTL.DAT"));
  if (elements <= 0 || !control) return;
  state.ksTable = PatternTableFromControlFile(ReadWholeFile(state.fs, *control));
}

}  // namespace v4
