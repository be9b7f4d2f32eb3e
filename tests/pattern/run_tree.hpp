#pragma once

#include <map>
#include <string>

#include "io/file_system.hpp"
#include "run/conversion_run.hpp"

namespace v4::test {

// A small tree for tests of whole runs below `root`: settings naming "new/" and "old/",
// reference data with a known name, a name only the extension dictionary holds, and patterns on
// both sides of the new numbers; two data sets "drive/a" and "drive/b" with new names, one of
// them in both, and a title sheet of "a" that extends a code list.
void BuildRunTree(const std::string& root);

// Start-up and the run over root + "/" + drive, as the command line does them, with `jobs`.
void RunConversion(FileSystem& fs, const std::string& root, const std::string& drive = "drive",
                   unsigned jobs = 1);
void RunConversion(FileSystem& fs, const std::string& root, const std::string& drive,
                   RunObserver& observer, unsigned jobs = 1);

// Everything below `root` but the settings (they name the tree's own folders and are never
// changed), by path relative to it: a regular file's bytes, a link's target ("symbolic link to
// …"), "special file" for a FIFO, socket or device.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot Snapshot(const std::string& root);

// Fails the test for every file that differs from `expected` or is not in it; `when` says at
// what point of the test.
void ExpectTree(const TreeSnapshot& expected, const TreeSnapshot& actual, const std::string& when);

}  // namespace v4::test
