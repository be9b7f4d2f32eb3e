#pragma once

#include <functional>
#include <string>
#include <vector>

#include "io/file_system.hpp"

namespace v4 {

// How a walk ended.
struct ScanResult {
  bool stopped = false;  // `visiting` ended it
  // A folder could not be listed, or an entry of one examined (each told in the warnings):
  // data sets there and below may have been missed.
  bool unreached = false;
};

// Walks the folder tree below `root` depth first and appends to `data_sets` every folder that
// holds a non-empty "N1A.txt" and no non-empty "X1.txt" (names matched letter case aside):
// the data sets not converted yet, each with its trailing separator, a folder before the folders
// below it, subfolders in byte order of their names. A folder named "TYUJYOU" (any case)
// directly in the root is passed over with everything below it. Symbolic links are not
// followed and the walk stays on the file system of `root`: another mounted file system is
// another drive. However deep the folders nest, the walk reaches them; what it still cannot
// (a folder it cannot list, a file or folder it cannot examine) it passes over, goes on beside
// it, and gives `unreached`.
//
// `visiting` is called once for every folder before it is examined; when it gives false the
// walk ends there and gives `stopped`.
//
// What the walk passes over without failing is told in `warnings`, one line each, when it is
// given: a folder that cannot be listed, a folder with an entry that cannot be examined (once,
// with the first such entry), a symbolic link to a folder, and a symbolic link named "N1A.txt"
// (the folder is then no data set).
ScanResult ScanFolder(FileReader& fs, const std::string& root, std::vector<std::string>& data_sets,
                      const std::function<bool(const std::string& folder)>& visiting = {},
                      std::vector<std::string>* warnings = nullptr);

}  // namespace v4
