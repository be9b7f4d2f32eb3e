#pragma once

#include <string>

namespace v4::test {

// A drive of `data_sets` data sets for tests of whole runs, built below `root` from the bundled
// example data:
// - "settings" naming "patterns/new/" and "patterns/old/", copies of examples/patterns whose
//   lists "L1.txt" and "L3.txt" hold names longer than the title sheets keep;
// - "drive/site<k>/bor<nnn>": every data set has the old files of the example "BOR-01" (every
//   third one those of "BOR-02"), layers of its own, drawn from the old dictionaries in many
//   combinations (most new to the version-4 dictionaries when first met, some taken over from
//   "XKISHITU.TXT", many known by the time they come again, some of two alternating soils),
//   and a title sheet whose datum and direction, cut to the widths the sheet keeps, are names
//   that the code lists gain in the order the run meets them.
void BuildGeneratedDrive(const std::string& root, int data_sets);

}  // namespace v4::test
