#include "pattern/layer_pattern.hpp"

#include <algorithm>
#include <optional>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/numeric_text.hpp"
#include "io/text_shape.hpp"
#include "pattern/shared_copies.hpp"
#include "pattern/soil_name_registration.hpp"

namespace v4 {
namespace {

constexpr std::size_t kOldControlSize = 36;
constexpr std::size_t kOldElementSize = 20;

constexpr const char* kOldControlNames[4] = {"", "SIPCNTL.DAT", "KSPCNTL.DAT", "MAPCNTL.DAT"};
constexpr const char* kOldElementNames[4] = {"", "SIPAT.DAT", "KSPAT.DAT", "MAPAT.DAT"};

// A number of an old pattern file: four characters of text.
double OldNumber(std::string_view record, std::size_t offset) {
  return TextToNumber(DecodeCp932(record.substr(offset, 4)));
}

std::int16_t ToInt16(double value, const std::string& what) {
  try {
    return RoundToInteger(value);
  } catch (const NumberRangeError& error) {
    ThrowDataError(Tr("{1} in {2}", {error.what(), what}));
  }
}

std::string RecordOf(std::int64_t record, const std::string& path) {
  return Tr("record {1} of \"{2}\"", {std::to_string(record), path});
}

OldComponentFiles LoadComponent(FileReader& fs, const std::string& directory, int component) {
  OldComponentFiles files;
  std::optional<std::string> control = FindFile(fs, directory + kOldControlNames[component]);
  std::optional<std::string> elements = FindFile(fs, directory + kOldElementNames[component]);
  if (control) {
    files.controlPath = *control;
    files.control = ReadWholeFile(fs, *control);
  }
  if (elements) {
    files.elementPath = *elements;
    files.elements = ReadWholeFile(fs, *elements);
  }
  std::size_t count = files.control.size() / kOldControlSize;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view record = std::string_view(files.control).substr(i * kOldControlSize);
    try {
      files.firstByNumber.try_emplace(RoundToInteger(OldNumber(record, 8)), i);
    } catch (const NumberRangeError&) {
      // Reported only when a search reads this record (see FindOldControl).
      if (!files.firstUnfitNumber) files.firstUnfitNumber = i;
    }
  }
  return files;
}

// The index (from 0) of the first control record that carries `wanted`. The search reads every
// record from the first up to that one (all of them when none carries it), and a pattern number
// among them that is no 16-bit number fails the run: taken as "no match", it would silently
// drop the component from the new pattern, which then stays in the shared pattern set.
std::optional<std::size_t> FindOldControl(const OldComponentFiles& files, std::int16_t wanted) {
  auto found = files.firstByNumber.find(wanted);
  if (files.firstUnfitNumber &&
      (found == files.firstByNumber.end() || *files.firstUnfitNumber < found->second)) {
    const std::size_t index = *files.firstUnfitNumber;
    const std::string where = RecordOf(static_cast<std::int64_t>(index) + 1, files.controlPath);
    try {
      RoundToInteger(OldNumber(std::string_view(files.control).substr(index * kOldControlSize), 8));
    } catch (const NumberRangeError& error) {
      ThrowDataError(Tr("{1} in {2}", {error.what(), where}));
    }
  }
  if (found == files.firstByNumber.end()) return std::nullopt;
  return found->second;
}

const OldPatternSet& EnsureOldPatterns(ConversionState& state) {
  std::optional<OldPatternSet>& old = state.patterns.old;
  if (old && old->directory == state.oldPatternDir) return *old;
  OldPatternSet set;
  set.directory = state.oldPatternDir;
  // Without an old directory every component is absent and contributes nothing.
  if (!set.directory.empty()) {
    for (int component = 1; component <= 3; ++component) {
      set.components[static_cast<std::size_t>(component)] =
          LoadComponent(state.fs, set.directory, component);
    }
  }
  old = std::move(set);
  return *old;
}

// The five values of element record `record` (from 1); nothing past the end of the file.
std::optional<std::array<std::int16_t, 5>> OldElement(const OldComponentFiles& files,
                                                      std::int64_t record) {
  std::int64_t count = static_cast<std::int64_t>(files.elements.size() / kOldElementSize);
  if (record < 1 || record > count) return std::nullopt;
  std::string_view bytes =
      std::string_view(files.elements)
          .substr(static_cast<std::size_t>(record - 1) * kOldElementSize, kOldElementSize);
  std::array<std::int16_t, 5> values{};
  for (std::size_t i = 0; i < 5; ++i) {
    values[i] = ToInt16(OldNumber(bytes, 4 * i), RecordOf(record, files.elementPath));
  }
  return values;
}

std::int16_t Rounded(double value, const OldComponentFiles& files, std::int64_t record) {
  return ToInt16(value, RecordOf(record, files.elementPath));
}

// Appends the groups of one old pattern; gives its group count (0 when there is no pattern).
// A run that ends before its counts do contributes what was read.
int AppendComponent(const OldComponentFiles& files, int component, std::int16_t wanted,
                    double scale, double shift, std::vector<PatternElementRecord>& pattern) {
  std::optional<std::size_t> control = FindOldControl(files, wanted);
  if (!control) return 0;
  std::string_view record = std::string_view(files.control).substr(*control * kOldControlSize);
  std::int64_t start = ToInt16(
      OldNumber(record, 0), RecordOf(static_cast<std::int64_t>(*control) + 1, files.controlPath));
  std::optional<std::array<std::int16_t, 5>> first = OldElement(files, start);
  if (!first) return 0;
  const int groups = (*first)[4];
  std::int64_t next = start;
  for (int g = 0; g < groups; ++g) {
    std::optional<std::array<std::int16_t, 5>> head = OldElement(files, next);
    if (!head) break;
    const std::int64_t head_record = next++;
    const auto& h = *head;
    const int members = h[3];
    PatternElementRecord out;
    out.values[0] = h[0];
    out.values[1] = Rounded(scale * h[1], files, head_record);
    out.values[2] = h[2];
    // Every KISHITU member is written twice (the second one 32 further down), so its head
    // counts twice as many members.
    out.values[3] = component == 2 ? Rounded(2.0 * members, files, head_record) : h[3];
    out.values[4] = h[4];
    pattern.push_back(out);
    for (int m = 0; m < members; ++m) {
      std::optional<std::array<std::int16_t, 5>> member = OldElement(files, next);
      if (!member) return groups;
      const std::int64_t member_record = next++;
      const auto& v = *member;
      PatternElementRecord kept;
      kept.values[0] = Rounded(v[0] * scale + shift, files, member_record);
      kept.values[1] = v[1];
      kept.values[2] = Rounded(v[2] * scale + shift, files, member_record);
      kept.values[3] = v[3];
      kept.values[4] = 0;
      pattern.push_back(kept);
      if (component == 2) {
        PatternElementRecord lower = kept;
        lower.values[1] = Rounded(v[1] + 32.0, files, member_record);
        lower.values[3] = Rounded(v[3] + 32.0, files, member_record);
        pattern.push_back(lower);
      }
    }
  }
  return groups;
}

std::string ElementAt(const std::string& bytes, std::int64_t record) {
  std::string element(kPatternElementSize, '\0');
  std::size_t offset = static_cast<std::size_t>(record - 1) * kPatternElementSize;
  if (offset < bytes.size()) {
    std::size_t n = std::min(kPatternElementSize, bytes.size() - offset);
    element.replace(0, n, bytes, offset, n);
  }
  return element;
}

// Writes record `record` (from 1) of a file of `size`-byte records held in `bytes`; a record
// beyond the end lengthens the file (a gap is filled with zero bytes).
void PutRecord(std::string& bytes, std::int64_t record, std::size_t size, std::string_view data) {
  std::size_t offset = static_cast<std::size_t>(record - 1) * size;
  if (bytes.size() < offset + size) bytes.resize(offset + size, '\0');
  bytes.replace(offset, size, data);
}

// A control record whose range begins before the first element record.
[[noreturn]] void ThrowRangeBeforeFirstRecord(std::int64_t slot, std::int64_t from, std::int64_t to,
                                              const std::string& elements_path,
                                              const std::string& control_path) {
  ThrowDataError(
      Tr("control record {1} of \"{2}\" names element records {3} to {4}, but "
         "\"{5}\" begins with record 1",
         {std::to_string(slot), control_path, std::to_string(from), std::to_string(to),
          elements_path}));
}

// A control record whose range ends behind the last of the `element_count` element records.
[[noreturn]] void ThrowRangePastLastRecord(std::int64_t slot, std::int64_t from, std::int64_t to,
                                           std::int64_t element_count,
                                           const std::string& elements_path,
                                           const std::string& control_path) {
  ThrowDataError(
      Tr("control record {1} of \"{2}\" names element records {3} to {4}, but "
         "\"{5}\" holds {6}",
         {std::to_string(slot), control_path, std::to_string(from), std::to_string(to),
          elements_path, std::to_string(element_count)}));
}

}  // namespace

void CheckControlRanges(std::string_view elements, std::string_view control,
                        const std::string& elements_path, const std::string& control_path) {
  const std::int64_t element_count =
      static_cast<std::int64_t>(elements.size() / kPatternElementSize);
  const std::size_t control_count = control.size() / kPatternControlSize;
  for (std::size_t i = 0; i < control_count; ++i) {
    const PatternControlRecord record =
        DecodeControlRecord(control.substr(i * kPatternControlSize, kPatternControlSize));
    const std::int64_t from = record.firstRecord;
    const std::int64_t to = record.lastRecord;
    // The empty range, the form an empty pattern is written in, names no record; a pattern set
    // of empty patterns has no element records at all.
    if (to == from - 1) continue;
    if (from >= 1 && to <= element_count) continue;
    const std::int64_t slot = static_cast<std::int64_t>(i) + 1;
    if (from < 1) ThrowRangeBeforeFirstRecord(slot, from, to, elements_path, control_path);
    if (element_count == 0) {
      ThrowDataError(
          Tr("control record {1} of \"{2}\" names element records {3} to {4}, but "
             "\"{5}\" is empty or absent",
             {std::to_string(slot), control_path, std::to_string(from), std::to_string(to),
              elements_path}));
    }
    ThrowRangePastLastRecord(slot, from, to, element_count, elements_path, control_path);
  }
}

std::int16_t NewPatternNumber(const PatternTable& table) {
  int largest = -1;
  for (const PatternEntry& entry : table.entries) {
    if (entry.number < 4000 && entry.number > largest) largest = entry.number;
  }
  if (largest < 1000) largest = 999;
  return static_cast<std::int16_t>(largest + 1);
}

std::vector<PatternElementRecord> ComposePattern(ConversionState& state,
                                                 std::int16_t alternating_layer,
                                                 const ComponentPatterns& component_patterns) {
  const OldPatternSet& old = EnsureOldPatterns(state);
  const bool alternating = alternating_layer == 1;
  const double scale = alternating ? 0.5 : 1.0;
  std::vector<PatternElementRecord> pattern;
  int groups = 0;
  for (int soil = 0; soil <= (alternating ? 1 : 0); ++soil) {
    const double shift = soil == 0 ? 0.0 : 32.0;
    for (std::size_t component = 1; component <= 3; ++component) {
      std::int16_t wanted = component_patterns[component][static_cast<std::size_t>(soil)];
      if (wanted == 0) continue;
      groups += AppendComponent(old.components[component], static_cast<int>(component), wanted,
                                scale, shift, pattern);
    }
  }
  if (alternating) {
    pattern.push_back({{1, 0, 0, 1, 1}});
    pattern.push_back({{36, 0, 36, 64, 0}});
    groups += 1;
  }
  if (!pattern.empty()) {
    if (groups < -32768 || groups > 32767) {
      ThrowDataError(
          Tr("the pattern composed from the old patterns of \"{1}\" has {2} groups, "
             "more than a pattern holds",
             {old.directory, std::to_string(groups)}));
    }
    pattern.front().values[4] = static_cast<std::int16_t>(groups);
  }
  return pattern;
}

PatternInsertion InsertPattern(std::string elements, std::string control, std::int16_t number,
                               const std::vector<PatternElementRecord>& pattern,
                               const std::string& elements_path, const std::string& control_path) {
  const std::int64_t n = static_cast<std::int64_t>(pattern.size());
  const std::int64_t element_count =
      static_cast<std::int64_t>(elements.size() / kPatternElementSize);
  const std::int64_t control_count =
      static_cast<std::int64_t>(control.size() / kPatternControlSize);
  auto control_at = [&](std::int64_t slot) {
    return DecodeControlRecord(std::string_view(control).substr(
        static_cast<std::size_t>(slot - 1) * kPatternControlSize, kPatternControlSize));
  };
  // The records that must move (from the last one down to the first numbered below `number`)
  // are all checked before any of them moves. A range the element file does not hold would
  // make the move copy records from nowhere and lengthen "KSPAT.DAT" without bound; only the
  // empty range (last record one below the first), the form an empty pattern is written in,
  // may end before it begins.
  std::int64_t moving_from = control_count + 1;
  // With nothing moved the new pattern's records go right after the last element record; else
  // they take the place of the first moved pattern.
  std::int64_t first = element_count + 1;
  while (moving_from > 1) {
    const PatternControlRecord record = control_at(moving_from - 1);
    if (record.number < number) break;
    --moving_from;
    const std::int64_t from = record.firstRecord;
    const std::int64_t to = record.lastRecord;
    const std::string slot = std::to_string(moving_from);
    const std::string first_named = std::to_string(from);
    const std::string last_named = std::to_string(to);
    if (from > to + 1) {
      ThrowDataError(
          Tr("control record {1} of \"{2}\" names element records {3} to {4}, a range "
             "that ends before it begins",
             {slot, control_path, first_named, last_named}));
    }
    if (from < 1) {
      ThrowRangeBeforeFirstRecord(moving_from, from, to, elements_path, control_path);
    }
    if (from + n > INT32_MAX || to + n > INT32_MAX) {
      ThrowDataError(
          Tr("control record {1} of \"{2}\" names element records {3} to {4}, which "
             "cannot move {5} records on: record numbers end at {6}",
             {slot, control_path, first_named, last_named, std::to_string(n),
              std::to_string(INT32_MAX)}));
    }
    if (to > element_count) {
      ThrowRangePastLastRecord(moving_from, from, to, element_count, elements_path, control_path);
    }
    first = from;
  }
  // From the last control record down, every pattern numbered from `number` up moves: its
  // element records n further on (from its last record down, so nothing is overwritten before
  // it is copied), its control record one slot on.
  for (std::int64_t slot = control_count; slot >= moving_from; --slot) {
    PatternControlRecord record = control_at(slot);
    for (std::int64_t r = record.lastRecord; r >= record.firstRecord; --r) {
      PutRecord(elements, r + n, kPatternElementSize, ElementAt(elements, r));
    }
    record.firstRecord = static_cast<std::int32_t>(record.firstRecord + n);
    record.lastRecord = static_cast<std::int32_t>(record.lastRecord + n);
    PutRecord(control, slot + 1, kPatternControlSize, EncodeControlRecord(record));
  }
  if (first + n - 1 > INT32_MAX) {
    ThrowDataError(Tr("the pattern set of \"{1}\" has no room for more records", {control_path}));
  }
  PatternControlRecord inserted;
  inserted.firstRecord = static_cast<std::int32_t>(first);
  inserted.lastRecord = static_cast<std::int32_t>(first + n - 1);
  inserted.number = number;
  PutRecord(control, moving_from, kPatternControlSize, EncodeControlRecord(inserted));
  for (std::int64_t i = 0; i < n; ++i) {
    PutRecord(elements, first + i, kPatternElementSize,
              EncodeElementRecord(pattern[static_cast<std::size_t>(i)]));
  }
  return {std::move(elements), std::move(control)};
}

namespace {

std::u16string ConvertWithSharedFiles(ConversionState& state, std::u16string_view layer_name,
                                      std::int16_t alternating_layer,
                                      const ComponentPatterns& component_patterns) {
  // Reading the shared files brings the KS table in line with "KSPCNTL.DAT" as it is now (it
  // may have changed since start-up or the last data set); the number must come from that.
  // While "KSPAT.DAT" is empty the table is not loaded from the control file, whose records
  // (of empty patterns) still hold numbers: those count too, or a second pattern would take
  // a number that one already has.
  std::int16_t number = NewPatternNumber(state.ksTable);
  if (!IsBlankText(layer_name)) {
    SharedCopies& copies = EnsureSharedCopies(state);
    if (!copies.controlNewNumber) {
      copies.controlNewNumber = NewPatternNumber(PatternTableFromControlFile(copies.control.bytes));
    }
    number = std::max(NewPatternNumber(state.ksTable), *copies.controlNewNumber);
  }
  SoilNameRegistration registration = RegisterSoilName(state, layer_name, number);
  if (registration.registrationStatus != kRegisteredAnew) return registration.layerCode;
  // A pattern set whose control records name element records "KSPAT.DAT" lacks (one cut short
  // or gone) would hand those records to the new pattern too: the run fails before the name is
  // registered or anything is written, also the old directory's setting file, which reading
  // the setting may leave behind.
  {
    SharedCopies& copies = EnsureSharedCopies(state);
    if (!copies.controlRangesChecked) {
      CheckControlRanges(copies.elements.bytes, copies.control.bytes, copies.elements.path,
                         copies.control.path);
      copies.controlRangesChecked = true;
    }
  }

  ReadOldPatternDir(state);
  std::vector<PatternElementRecord> pattern =
      ComposePattern(state, alternating_layer, component_patterns);
  SharedCopies& copies = EnsureSharedCopies(state);
  PatternInsertion insertion = InsertPattern(copies.elements.bytes, copies.control.bytes, number,
                                             pattern, copies.elements.path, copies.control.path);
  // Both files are given whole; each is written from the first byte that changed.
  registration.unit.writes.push_back({copies.elements.path, 0, std::move(insertion.elements)});
  registration.unit.writes.push_back({copies.control.path, 0, insertion.control});
  ApplySharedFileUnit(state, registration.unit);
  if (state.patterns.shared) {
    state.patterns.shared->extensionSlot = registration.nextExtensionSlot;
    // The insertion keeps every range within the element records: the patterns that moved took
    // records it wrote, the others kept theirs, and "KSPAT.DAT" only grew.
    state.patterns.shared->controlRangesChecked = true;
  }
  state.ksTable = PatternTableFromControlFile(insertion.control);
  TellNameRegistered(state.registrationSink, state.dataSetIndex,
                     {Trim(layer_name), registration.layerCode, NumberToText(number), true});
  return registration.layerCode;
}

}  // namespace

std::u16string ConvertLayerPattern(ConversionState& state, std::u16string_view layer_name,
                                   std::int16_t alternating_layer,
                                   const ComponentPatterns& component_patterns) {
  // Everything here reads or changes the files every data set shares, or the old patterns
  // every data set composes from: a failure is not the data set's own.
  return AsRunWide([&] {
    return ConvertWithSharedFiles(state, layer_name, alternating_layer, component_patterns);
  });
}

}  // namespace v4
