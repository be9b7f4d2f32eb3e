#pragma once

#include <optional>
#include <string_view>

#include "pattern/recovery.hpp"
#include "state/pattern_state.hpp"
#include "tables/soil_name_dictionary.hpp"

namespace v4 {

// The write of "KISHITU.TXT" that appends `line_bytes` (a line with its CR LF) as
// AppendLineToSharedFile does for records of six fields: the end made ready as
// ContentBeforeAppend says, then the line. Only the last record decides how the end is made
// ready, so only it is read; its head is every byte before the first one that changes.
SharedFileWrite AppendedLine(const SoilNameDictionary& dictionary, std::string_view line_bytes);

// A new name's line goes into "XKISHITU.TXT" before the first line whose code (the number in
// its first four characters) is 4000 or more, or at the end when none is; the dictionary is then
// written as its lines, each with CR LF. Where that place is, is remembered in the copies for
// the next new name (right behind the line just put there), so that the lines are read once
// per load, not once per name.
struct ExtensionInsertion {
  std::optional<double> codeBefore;  // the code of the line before the place, if any
  SharedFileWrite write;             // the write that puts the line there
  ExtensionSlot next;                // the place of the next new line once it is made
};

// The place of the next new line as remembered, or found by reading the lines once.
std::optional<double> CodeBeforeNewExtensionLine(SharedCopies& copies);

// The write of "XKISHITU.TXT" that puts `line_bytes` (a line with its CR LF) in the place.
ExtensionInsertion InsertExtensionLine(SharedCopies& copies, std::string_view line_bytes);

}  // namespace v4
