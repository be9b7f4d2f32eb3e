#include "pattern/dictionary_changes.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "io/encoding.hpp"
#include "io/file_names.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"

namespace v4 {
namespace {

// The number in the first four characters of an extension dictionary line. A character takes
// one or two bytes and decoding goes from the front, so the first eight bytes hold them.
double LineCode(std::string_view line_bytes) {
  // Most lines begin with four digits, whose number needs no decoding.
  if (line_bytes.size() >= 4 && std::all_of(line_bytes.begin(), line_bytes.begin() + 4,
                                            [](char c) { return c >= '0' && c <= '9'; })) {
    return (line_bytes[0] - '0') * 1000 + (line_bytes[1] - '0') * 100 + (line_bytes[2] - '0') * 10 +
           (line_bytes[3] - '0');
  }
  return TextToNumber(DecodeCp932(line_bytes.substr(0, 8)).substr(0, 4));
}

// The place in the dictionary's lines as they are now.
struct Place {
  ExtensionSlot slot;    // its offset counts every line before it with CR LF
  bool plain = false;    // the content is exactly its lines, each with CR LF
  std::size_t line = 0;  // the index of the line the new one goes before
};

// Reads the lines one by one, as the reader gives them, keeping none.
Place FindPlace(const SoilNameDictionary& extension) {
  const std::string& bytes = extension.bytes();
  Place place;
  bool found = false;
  bool plain = true;
  std::size_t written = 0;  // the size of the lines so far, each with CR LF
  std::size_t count = 0;
  RecordReader reader = RecordReader::OverBorrowedBytes(bytes);
  std::string line;
  while (!reader.AtEnd() && reader.ReadLineBytes(line)) {
    if (!found) {
      const double code = LineCode(line);
      if (code >= 4000) {
        found = true;
        place.line = count;
        place.slot.offset = written;
      } else {
        place.slot.previous = code;
      }
    }
    plain = plain && written + line.size() + 2 <= bytes.size() &&
            bytes.compare(written, line.size(), line) == 0 &&
            bytes.compare(written + line.size(), 2, "\r\n") == 0;
    written += line.size() + 2;
    ++count;
  }
  if (!found) {
    place.line = count;
    place.slot.offset = written;
  }
  place.plain = plain && written == bytes.size();
  place.slot.contentSize = bytes.size();
  return place;
}

// The place as remembered, or found anew when the dictionary is not the one it was remembered
// for.
Place CurrentPlace(SharedCopies& copies) {
  const std::string& bytes = copies.xkishitu.bytes();
  if (const std::optional<ExtensionSlot>& slot = copies.extensionSlot;
      slot && slot->contentSize == bytes.size() && slot->offset <= bytes.size() &&
      (slot->offset == 0 ||
       (slot->offset >= 2 && bytes.compare(slot->offset - 2, 2, "\r\n") == 0))) {
    return Place{*slot, true, 0};
  }
  Place place = FindPlace(copies.xkishitu);
  copies.extensionSlot.reset();
  if (place.plain) copies.extensionSlot = place.slot;
  return place;
}

}  // namespace

SharedFileWrite AppendedLine(const SoilNameDictionary& dictionary, std::string_view line_bytes) {
  const std::string& bytes = dictionary.bytes();
  // Reading from where the last record begins gives that record as reading the whole file does,
  // and nothing before it changes.
  const std::size_t from = dictionary.LastRecordStart();
  const std::string_view old_end = std::string_view(bytes).substr(from);
  std::string new_end = ContentBeforeAppend(std::string(old_end), 6);
  new_end.append(line_bytes);
  const std::size_t common = static_cast<std::size_t>(
      std::mismatch(old_end.begin(), old_end.end(), new_end.begin(), new_end.end()).first -
      old_end.begin());
  return {dictionary.path(), from + common, new_end.substr(common)};
}

std::optional<double> CodeBeforeNewExtensionLine(SharedCopies& copies) {
  return CurrentPlace(copies).slot.previous;
}

ExtensionInsertion InsertExtensionLine(SharedCopies& copies, std::string_view line_bytes) {
  const Place place = CurrentPlace(copies);
  const std::string& bytes = copies.xkishitu.bytes();
  ExtensionInsertion insertion;
  insertion.codeBefore = place.slot.previous;
  SharedFileWrite& write = insertion.write;
  write.target = copies.xkishitu.path();
  if (place.plain) {
    write.head = place.slot.offset;
    write.bytes.reserve(line_bytes.size() + bytes.size() - place.slot.offset);
    write.bytes.append(line_bytes).append(bytes, place.slot.offset);
  } else {
    // Written as its lines, the dictionary changes before the place too.
    const std::vector<std::string> lines = ReadLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i == place.line) write.bytes += line_bytes;
      write.bytes += lines[i] + "\r\n";
    }
    if (place.line == lines.size()) write.bytes += line_bytes;
  }
  // The next new line goes right behind this one.
  insertion.next =
      ExtensionSlot{write.head + write.bytes.size(), place.slot.offset + line_bytes.size(),
                    LineCode(line_bytes.substr(0, line_bytes.size() - 2))};
  return insertion;
}

}  // namespace v4
