#pragma once

#include <string>
#include <utility>

#include "io/errors.hpp"
#include "io/numeric_text.hpp"

namespace v4 {

// Runs `work`; a number too large for its field names no file by itself, so the file it came
// from is added to the message.
template <class Work>
decltype(auto) NamingSource(const std::string& path, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const NumberRangeError& error) {
    throw ConversionError(std::string(error.what()) + " in \"" + path + "\"");
  }
}

// A number stored into a single-precision value; NumberRangeError beyond its range.
float ToSingle(double value);

}  // namespace v4
