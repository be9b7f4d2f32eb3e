#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/conversion_state.hpp"

namespace v4 {

// The code lists of the title sheets: "L1.txt", "L2.txt" and "L3.txt" of the new pattern-data
// directory, records of a code and a name.

// What the reader's lookup of a code found.
struct NameOfCode {
  // The list does not exist: the reader stops looking codes up.
  bool listAbsent = false;
  // The name of the first record whose code has the numeric value of the code looked up;
  // nothing when no record has.
  std::optional<std::u16string> name;
};

// Reads the list record by record until a record's code has the numeric value of `code`.
// `code_source` is the file the code came from, named when the code is no usable number. An
// empty list is kept and has no record.
NameOfCode FindNameOfCode(ConversionState& state, std::string_view list_name,
                          std::u16string_view code, const std::string& code_source);

// How the writer's lookup compares a record's name: trimmed of blanks, or as read.
enum class ListNameForm { kTrimmed, kAsRead };

// Fails the run, naming the list, when the list does not exist. This and CodeOfName fail with
// a RunWideError: the lists they use are shared by every data set.
void RequireCodeList(ConversionState& state, std::string_view list_name);

// The code of `name` (blanks around it ignored) in the list, read once. A name the list lacks
// is appended under the next code (the largest code of the list plus 1, codes up to 99), unless
// it is empty or all blanks. Without a code the result is `default_code`.
std::u16string CodeOfName(ConversionState& state, std::string_view list_name,
                          std::u16string_view name, ListNameForm form,
                          std::u16string_view default_code);

}  // namespace v4
