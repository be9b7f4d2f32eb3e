// A whole conversion run over a tree built from the input (see data_set_tree.hpp).
//
// Properties: the run ends, either done or with a ConversionError (any other exception, a
// crash or a hang is a fault); nothing outside the drive and the new pattern directory is
// written; a run that is done counts every data set it found as converted.
#include <cstdio>
#include <cstdlib>

#include "data_set_tree.hpp"
#include "io/errors.hpp"

using v4::fuzz::Check;
using v4::fuzz::Under;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  v4::fuzz::MemoryFileSystem fs;
  v4::fuzz::BuildTree(fs, v4::fuzz::AsBytes(data, size));
  fs.beforeChange = [](const std::string& path) {
    Check(Under(path, "/d") || Under(path, v4::fuzz::kNew),
          "a run writes only on the drive and in the new pattern directory");
  };
  try {
    v4::RunOutcome outcome;
    if (!v4::fuzz::RunConversion(fs, &outcome)) return 0;
    Check(outcome.converted == outcome.found, "a run that is done converted what it found");
    if (std::getenv("V4_FUZZ_VERBOSE") != nullptr) {
      std::fprintf(stderr, "converted %zu of %zu data sets\n", outcome.converted, outcome.found);
    }
  } catch (const v4::ConversionError& error) {
    v4::fuzz::Reported(error);
  }
  return 0;
}
