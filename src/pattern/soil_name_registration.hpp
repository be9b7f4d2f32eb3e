#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pattern/recovery.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

// How RegisterSoilName found the code of a name.
enum RegistrationStatus : std::int16_t {
  kKnownName = 0,       // the name is in "KISHITU.TXT" (or it is blank)
  kRegisteredAnew = 1,  // the name gets a new code and a new pattern
  kTakenOver = 2,       // the name was taken over from "XKISHITU.TXT" into "KISHITU.TXT"
};

struct SoilNameRegistration {
  std::u16string layerCode = u"0000";
  std::int16_t registrationStatus = kKnownName;
  // For a name registered anew: the writes of "XKISHITU.TXT" and "KISHITU.TXT", not yet made.
  // The caller adds the new pattern and makes all of them as one unit (ApplySharedFileUnit).
  SharedFileUnit unit;
  // For a name registered anew: the place of the next new line of "XKISHITU.TXT" once the
  // unit is made.
  std::optional<ExtensionSlot> nextExtensionSlot;
};

// The code under which the new soil-name dictionary knows `layer_name` (blanks around it cut).
// A name "KISHITU.TXT" holds gives that record's code. A name only "XKISHITU.TXT" holds is
// appended to "KISHITU.TXT" (a write of the shared files, see ApplySharedFileUnit). Any other name
// gets the code after the last one below 4000 of "XKISHITU.TXT" and `new_pattern_number` as its
// pattern; a pattern number or a code that would reach 4000 then fails the run before anything is
// written.
SoilNameRegistration RegisterSoilName(ConversionState& state, std::u16string_view layer_name,
                                      std::int16_t new_pattern_number);

}  // namespace v4
