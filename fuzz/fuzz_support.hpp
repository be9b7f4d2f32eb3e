#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

// What the fuzz targets share: the entry point every target defines, the splitting of one
// input into parts, and the check that ends the run with a message when a property fails.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace v4::fuzz {

// Parts of an input are separated by these two bytes, which neither code page 932 text nor a
// number written as text holds. The targets' dictionaries hold them, so the fuzzer finds them.
inline constexpr std::string_view kPartSeparator = "\xFE\xFE";

inline std::vector<std::string_view> SplitParts(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = input.find(kPartSeparator);
    parts.push_back(input.substr(0, at));
    if (at == std::string_view::npos) return parts;
    input.remove_prefix(at + kPartSeparator.size());
  }
}

inline std::string_view AsBytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A property that must hold for every input: when it does not, the run ends as a crash does,
// and the fuzzer keeps the input.
inline void Check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", property);
  std::abort();
}

// A failure the conversion reports as it should: the input is done. With V4_FUZZ_VERBOSE set
// the message is shown, to see how far an input gets.
inline void Reported(const std::exception& error) {
  if (std::getenv("V4_FUZZ_VERBOSE") != nullptr)
    std::fprintf(stderr, "reported: %s\n", error.what());
}

}  // namespace v4::fuzz
