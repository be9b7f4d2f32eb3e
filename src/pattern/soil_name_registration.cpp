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

// A code or pattern number as the dictionaries write it: four digits with leading zeros.
std::u16string FourDigits(std::int16_t value) {
  std::u16string text = NumberToText(value);
  if (!text.empty() && text[0] == u' ') text.erase(0, 1);
  return ZeroFill(text, 4, u"0000");
}

// A field that holds a comma is written between double quotes, so that it reads back as one
// field; the old program wrote it bare, which shifted every later record of the dictionary.
// Nothing can be written so that a field with both a comma and a double quote reads back.
std::u16string DictionaryField(std::u16string_view field, const std::string& path) {
  if (field.find(u',') == std::u16string_view::npos) return std::u16string(field);
  if (field.find(u'"') != std::u16string_view::npos) {
    ThrowDataError("the soil name \"" + TextToUtf8(field) +
                   "\" holds both a comma and a double quote and cannot be stored in \"" + path +
                   "\"");
  }
  std::u16string quoted;
  quoted.reserve(field.size() + 2);
  quoted.push_back(u'"');
  quoted.append(field);
  quoted.push_back(u'"');
  return quoted;
}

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

}  // namespace

SoilNameRegistration RegisterSoilName(ConversionState& state, std::u16string_view layer_name,
                                      std::int16_t new_pattern_number) {
  SoilNameRegistration result;
  const std::u16string name = Trim(StoredForm(layer_name));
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
          DictionaryField(extension->fields[static_cast<std::size_t>(i)], copies.kishitu.path());
    }
    const std::string bytes = LineBytes(line);
    result.layerCode = extension->fields[1];
    try {
      AppendLineToSharedFile(state.fs, copies.kishitu.path(), bytes, 6);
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
  result.layerCode = FourDigits(RoundToInteger(new_code));
  const std::string line =
      LineBytes(result.layerCode + u"," + DictionaryField(name, copies.xkishitu.path()) +
                u",    ,    ,    ," + FourDigits(new_pattern_number));

  std::string extension_bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == position) extension_bytes += line;
    extension_bytes += lines[i] + "\r\n";
  }
  if (position == lines.size()) extension_bytes += line;

  result.unit.description = "new soil name " + TextToUtf8(result.layerCode) + " " +
                            TextToUtf8(name) + " with pattern " +
                            TextToUtf8(FourDigits(new_pattern_number));
  result.unit.changes.push_back({"XKISHITU.TMP", copies.xkishitu.path(), extension_bytes});
  result.unit.changes.push_back(
      {"KISHITU.TXT.v4new", copies.kishitu.path(), WithLineAppended(copies.kishitu.bytes(), line)});
  return result;
}

}  // namespace v4
