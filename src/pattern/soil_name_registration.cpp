#include "pattern/soil_name_registration.hpp"

#include <optional>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"
#include "io/text_shape.hpp"
#include "pattern/dictionary_changes.hpp"
#include "pattern/shared_copies.hpp"

namespace v4 {
namespace {

std::string LineBytes(const std::u16string& line) { return EncodeCp932(line) + "\r\n"; }

// A name only "XKISHITU.TXT" holds: its record, each field written so that it reads back, is to
// be appended to "KISHITU.TXT". Gives the record's code.
std::u16string TakeOver(const SharedCopies& copies, const std::u16string& name,
                        const SoilNameRecord& extension, SharedFileUnit& unit) {
  std::u16string line;
  for (int i = 1; i <= 6; ++i) {
    if (i > 1) line += u",";
    line += FieldToWrite(extension.fields[static_cast<std::size_t>(i)], copies.kishitu.path());
  }
  const std::u16string code = extension.fields[1];
  unit.description = "soil name " + TextToUtf8(code) + " " + TextToUtf8(name) +
                     " taken over from " + kXkishituName;
  unit.writes.push_back(AppendedLine(copies.kishitu, LineBytes(line)));
  return code;
}

// A name new to both dictionaries: its code, and the changes of both as a unit not yet made.
// Its line goes into "XKISHITU.TXT" before the first line whose code is 4000 or more (behind the
// last line when none is), with the code after that of the line before it, and at least 1000.
// A pattern number or a code that would reach 4000 fails before anything is written.
SoilNameRegistration RegisterAnew(SharedCopies& copies, const std::u16string& name,
                                  std::int16_t new_pattern_number) {
  SoilNameRegistration result;
  result.registrationStatus = kRegisteredAnew;
  if (new_pattern_number >= 4000) {
    ThrowDataError(
        Tr("no pattern number below 4000 is free in \"{1}\" for the new soil name \"{2}\"",
           {copies.control.path, TextToUtf8(name)}));
  }
  const std::optional<double> previous = CodeBeforeNewExtensionLine(copies);
  const double code = (!previous || *previous < 1000) ? 1000 : *previous + 1;
  if (code >= 4000) {
    ThrowDataError(Tr("no code below 4000 is free in \"{1}\" for the new soil name \"{2}\"",
                      {copies.xkishitu.path(), TextToUtf8(name)}));
  }
  result.layerCode = FourDigitCode(RoundToInteger(code));
  const std::string line =
      LineBytes(result.layerCode + u"," + FieldToWrite(name, copies.xkishitu.path()) +
                u",    ,    ,    ," + FourDigitCode(new_pattern_number));

  result.unit.description = "new soil name " + TextToUtf8(result.layerCode) + " " +
                            TextToUtf8(name) + " with pattern " +
                            TextToUtf8(FourDigitCode(new_pattern_number));
  ExtensionInsertion insertion = InsertExtensionLine(copies, line);
  result.unit.writes.push_back(std::move(insertion.write));
  result.nextExtensionSlot = insertion.next;
  result.unit.writes.push_back(AppendedLine(copies.kishitu, line));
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
    result.layerCode = TakeOver(copies, name, *extension, result.unit);
    ApplySharedFileUnit(state, result.unit);
    TellNameRegistered(state.registrationSink, state.dataSetIndex,
                       {name, result.layerCode, extension->fields[6], false});
    return result;
  }
  return RegisterAnew(copies, name, new_pattern_number);
}

}  // namespace v4
