#include "tables/load_tables.hpp"

#include <optional>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"

namespace v4 {
namespace {

// Each dictionary is its own unit: one that cannot be loaded stays empty, and the others are
// loaded all the same, so a missing file never drops words from the other dictionaries.
void LoadInto(SoilDictionary& table, FileReader& fs, const std::string& path, DictionaryKind kind,
              std::vector<std::string>* warnings) {
  table.Clear();
  try {
    table = ReadSoilDictionary(fs, path, kind);
  } catch (const ConversionError& error) {
    table.Clear();
    if (warnings != nullptr) {
      warnings->push_back(Tr("a dictionary was left empty: {1}", {error.what()}));
    }
  }
}

}  // namespace

SoilDictionary ReadSoilDictionary(FileReader& fs, const std::string& path, DictionaryKind kind) {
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
      ThrowDataError(
          Tr("{1} in record {2} of \"{3}\"", {error.what(), std::to_string(record), *existing}));
    }
  }
  return table;
}

SoilDictionaries LoadDictionaries(FileReader& fs, const std::string& newPatternDir,
                                  const std::string& oldPatternDir,
                                  std::vector<std::string>* warnings) {
  SoilDictionaries d;
  // The new soil-name dictionary itself is read by the layer conversion when it needs it; the
  // KONNYU dictionary does not depend on it.
  LoadInto(d.newKonnyuTable, fs, newPatternDir + "KONNYU.TXT", DictionaryKind::kCodeAndName,
           warnings);
  if (oldPatternDir.empty()) return d;
  LoadInto(d.oldKishituTable, fs, oldPatternDir + "KISHITU.TXT", DictionaryKind::kWithPattern,
           warnings);
  LoadInto(d.oldShituTable, fs, oldPatternDir + "SHITU.TXT", DictionaryKind::kWithPattern,
           warnings);
  LoadInto(d.oldMajiriTable, fs, oldPatternDir + "MAJIRI.TXT", DictionaryKind::kWithPattern,
           warnings);
  LoadInto(d.oldKonnyuTable, fs, oldPatternDir + "KONNYU.TXT", DictionaryKind::kCodeAndName,
           warnings);
  return d;
}

PatternTable LoadPatternTable(FileReader& fs, const std::string& newPatternDir) {
  // Only the length of the element file counts: without elements nothing is loaded. Neither
  // file is created here; the first pattern inserted creates them.
  std::int64_t elements = FileSizeOf(fs, newPatternDir + "KSPAT.DAT");
  std::optional<std::string> control = FindFile(fs, newPatternDir + "KSPCNTL.DAT");
  if (elements <= 0 || !control) return {};
  return PatternTableFromControlFile(ReadWholeFile(fs, *control));
}

}  // namespace v4
