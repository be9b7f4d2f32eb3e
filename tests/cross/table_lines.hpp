#pragma once

#include <map>
#include <string>
#include <vector>

namespace v4::test {

// An empty column of the test tables.
inline const std::string kBlank9 = "         ";

// A line of `count` comma-separated fields, empty except those given (numbered from 1).
inline std::string TableLine(int count, const std::map<int, std::string>& fields) {
  std::string line;
  for (int n = 1; n <= count; ++n) {
    if (n > 1) line += ",";
    auto found = fields.find(n);
    if (found != fields.end()) line += found->second;
  }
  return line;
}

// The fields of a line (numbered from 1: element 0 is empty).
inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields{""};
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace v4::test
