#include "pattern/soil_name_registration.hpp"

#include <optional>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"
#include "io/text_shape.hpp"
#include "pattern/shared_copies.hpp"

namespace v4 {
namespace {

std::string LineBytes(const std::u16string& line) { return EncodeCp932(line) + "\r\n"; }

// The content with a line appended, its end made ready as the append to the file makes it.
std::string WithLineAppended(std::string content, std::string_view line_bytes) {
  content = ContentBeforeAppend(std::move(content), 6);
  content.append(line_bytes);
  return content;
}

// The number in the first four characters of an extension dictionary line.
double LineCode(const std::string& line_bytes) {
  return TextToNumber(DecodeCp932(line_bytes).substr(0, 4));
}

// A name only "XKISHITU.TXT" holds: its record, each field written so that it reads back, is
// appended to "KISHITU.TXT" at once and taken into the in-memory copy. Gives the record's code.
std::u16string TakeOver(ConversionState& state, SharedCopies& copies,
                        const SoilNameRecord& extension) {
  std::u16string line;
  for (int i = 1; i <= 6; ++i) {
    if (i > 1) line += u",";
    line += FieldToWrite(extension.fields[static_cast<std::size_t>(i)], copies.kishitu.path());
  }
  const std::string bytes = LineBytes(line);
  const std::u16string code = extension.fields[1];
  try {
    AppendLineToSharedFile(state.fs, copies.kishitu.path(), bytes, 6);
  } catch (const ConversionError&) {
    state.patterns.shared.reset();
    throw;
  }
  copies.kishitu.Update(WithLineAppended(copies.kishitu.bytes(), bytes));
  return code;
}

// Where the line of a new name goes in "XKISHITU.TXT" and the code it takes: before the first
// line whose code is 4000 or more (behind the last line when none is), with the code after that
// of the line before it, and at least 1000.
struct NewLinePlace {
  std::size_t position = 0;
  double code = 1000;
};

NewLinePlace PlaceOfNewLine(const std::vector<std::string>& lines) {
  NewLinePlace place;
  place.position = lines.size();
  std::optional<double> previous;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double code = LineCode(lines[i]);
    if (code >= 4000) {
      place.position = i;
      break;
    }
    previous = code;
  }
  place.code = (!previous || *previous < 1000) ? 1000 : *previous + 1;
  return place;
}

// The lines, each with CR LF, with `line` (which has its own) inserted before line `position`.
std::string WithLineInserted(const std::vector<std::string>& lines, std::size_t position,
                             const std::string& line) {
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == position) bytes += line;
    bytes += lines[i] + "\r\n";
  }
  if (position == lines.size()) bytes += line;
  return bytes;
}

// A name new to both dictionaries: its code, and the new contents of both as a unit not yet
// written. A pattern number or a code that would reach 4000 fails before anything is written.
SoilNameRegistration RegisterAnew(const SharedCopies& copies, const std::u16string& name,
                                  std::int16_t new_pattern_number) {
  SoilNameRegistration result;
  result.registrationStatus = kRegisteredAnew;
  if (new_pattern_number >= 4000) {
    ThrowDataError(
        Tr("no pattern number below 4000 is free in \"{1}\" for the new soil name \"{2}\"",
           {copies.control.path, TextToUtf8(name)}));
  }
  const std::vector<std::string> lines = ReadLines(copies.xkishitu.bytes());
  const NewLinePlace place = PlaceOfNewLine(lines);
  if (place.code >= 4000) {
    ThrowDataError(Tr("no code below 4000 is free in \"{1}\" for the new soil name \"{2}\"",
                      {copies.xkishitu.path(), TextToUtf8(name)}));
  }
  result.layerCode = FourDigitCode(RoundToInteger(place.code));
  const std::string line =
      LineBytes(result.layerCode + u"," + FieldToWrite(name, copies.xkishitu.path()) +
                u",    ,    ,    ," + FourDigitCode(new_pattern_number));

  result.unit.description = "new soil name " + TextToUtf8(result.layerCode) + " " +
                            TextToUtf8(name) + " with pattern " +
                            TextToUtf8(FourDigitCode(new_pattern_number));
  result.unit.changes.push_back({kXkishituTemporaryName, copies.xkishitu.path(),
                                 WithLineInserted(lines, place.position, line)});
  result.unit.changes.push_back({kKishituTemporaryName, copies.kishitu.path(),
                                 WithLineAppended(copies.kishitu.bytes(), line)});
  return result;
}

}  // namespace

SoilNameRegistration RegisterSoilName(ConversionState& state, std::u16string_view layer_name,
                                      std::int16_t new_pattern_number) {
  SoilNameRegistration result;
  const std::u16string name = Trim(StoredForm(layer_name));
  if (name.empty()) return result;
  SharedCopies& copies = EnsureSharedCopies(state);

  if (const std::optional<SoilNameRecord> known = copies.kishitu.FindExact(name)) {
    result.layerCode = known->fields[1];
    return result;
  }
  if (const std::optional<SoilNameRecord> extension = copies.xkishitu.FindExact(name)) {
    result.registrationStatus = kTakenOver;
    result.layerCode = TakeOver(state, copies, *extension);
    TellNameRegistered(state.registrationSink,
                       {name, result.layerCode, extension->fields[6], false});
    return result;
  }
  return RegisterAnew(copies, name, new_pattern_number);
}

}  // namespace v4
