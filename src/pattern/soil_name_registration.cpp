#include "pattern/soil_name_registration.hpp"

#include <optional>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/numeric_text.hpp"
#include "io/text_shape.hpp"
#include "io/record_reader.hpp"
#include "pattern/shared_copies.hpp"

namespace v4 {
namespace {

std::string LineBytes(const std::u16string& line) { return EncodeCp932(line) + "\r\n"; }

// The content with a line appended, its end made ready as the append to the file makes it.
std::string WithLineAppended(std::string content, std::string_view line_bytes) {
  content = ContentBeforeAppend(std::move(content));
  content.append(line_bytes);
  return content;
}

// The number in the first four characters of an extension dictionary line.
double LineCode(const std::string& line_bytes) {
  return TextToNumber(DecodeCp932(line_bytes).substr(0, 4));
}

}  // namespace

SoilNameRegistration RegisterSoilName(ConversionState& state, std::u16string_view layer_name,
                                      std::int16_t new_pattern_number) {
  SoilNameRegistration result;
  const std::u16string name = Trim(layer_name);
  if (name.empty()) return result;
  SharedCopies& copies = EnsureSharedCopies(state);

  if (const SoilNameRecord* known = copies.kishitu.FindExact(name)) {
    result.layerCode = known->fields[1];
    return result;
  }

  result.registrationStatus = kTakenOver;
  if (const SoilNameRecord* extension = copies.xkishitu.FindExact(name)) {
    std::u16string line;
    for (int i = 1; i <= 6; ++i) {
      if (i > 1) line += u",";
      line +=
          FieldToWrite(extension->fields[static_cast<std::size_t>(i)], copies.kishitu.path());
    }
    const std::string bytes = LineBytes(line);
    result.layerCode = extension->fields[1];
    try {
      AppendLineToSharedFile(state.fs, copies.kishitu.path(), bytes);
    } catch (const ConversionError&) {
      state.patterns.shared.reset();
      throw;
    }
    copies.kishitu.Adopt(copies.kishitu.path(), WithLineAppended(copies.kishitu.bytes(), bytes));
    return result;
  }

  result.registrationStatus = kRegisteredAnew;
  if (new_pattern_number >= 4000) {
    ThrowDataError("no pattern number below 4000 is free in \"" + copies.control.path +
                   "\" for the new soil name \"" + TextToUtf8(name) + "\"");
  }
  // The new line goes before the first line whose code is 4000 or more, with the code after
  // that of the line before it (at least 1000).
  std::vector<std::string> lines = ReadLines(copies.xkishitu.bytes());
  std::optional<double> previous;
  std::size_t position = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double code = LineCode(lines[i]);
    if (code >= 4000) {
      position = i;
      break;
    }
    previous = code;
  }
  double new_code = (!previous || *previous < 1000) ? 1000 : *previous + 1;
  if (new_code >= 4000) {
    ThrowDataError("no code below 4000 is free in \"" + copies.xkishitu.path() +
                   "\" for the new soil name \"" + TextToUtf8(name) + "\"");
  }
  result.layerCode = FourDigitCode(RoundToInteger(new_code));
  const std::string line =
      LineBytes(result.layerCode + u"," + FieldToWrite(name, copies.xkishitu.path()) +
                u",    ,    ,    ," + FourDigitCode(new_pattern_number));

  std::string extension_bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == position) extension_bytes += line;
    extension_bytes += lines[i] + "\r\n";
  }
  if (position == lines.size()) extension_bytes += line;

  result.unit.description = "new soil name " + TextToUtf8(result.layerCode) + " " +
                            TextToUtf8(name) + " with pattern " +
                            TextToUtf8(FourDigitCode(new_pattern_number));
  result.unit.changes.push_back({kXkishituTemporaryName, copies.xkishitu.path(), extension_bytes});
  result.unit.changes.push_back(
      {kKishituTemporaryName, copies.kishitu.path(), WithLineAppended(copies.kishitu.bytes(), line)});
  return result;
}

}  // namespace v4
