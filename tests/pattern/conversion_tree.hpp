#pragma once

#include <map>
#include <string>

#include "io/file_system.hpp"
#include "support/test_files.hpp"

namespace v4::test {

// The tree of a whole run below `root`: "settings/" naming "new/" and "old/", reference data
// with a known name, a name only the extension dictionary holds, and patterns on both sides of
// the new numbers; data sets "drive/a" and "drive/b" with new names, one of them in both, and
// a title sheet of "a" that extends a shared code list. A run over it registers names, moves
// patterns and appends to a shared list, so it passes every kind of shared-file change.
void BuildTree(const std::string& root);

// Start-up with the settings of the tree and the conversion run over its "drive"; a failure
// throws ConversionError, a refusal at start-up fails the test.
void RunConversion(FileSystem& fs, const std::string& root);

// Everything below `root` but the settings, by path relative to it: a regular file's bytes, a
// link's target ("symbolic link to …"), "special file" for a FIFO, socket or device.
std::map<std::string, std::string> Snapshot(const std::string& root);

}  // namespace v4::test
