#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/errors.hpp"
#include "support/test_files.hpp"

namespace v4::test {

// A data-set folder and a new pattern-data directory in a temp folder, with the state set as a
// conversion run sets it.
class StepTest : public ::testing::Test {
 protected:
  std::string Data(const std::string& name) const { return JoinPath(fixture_.dataSetDir, name); }
  std::string List(const std::string& name) const { return fixture_.newPatternDir + name; }
  // Writes UTF-8 text as code page 932 with CR LF.
  void WriteData(const std::string& name, const std::string& text) { WriteCp932(Data(name), text); }
  void WriteList(const std::string& name, const std::string& text) { WriteCp932(List(name), text); }
  std::vector<std::string> LinesOf(const std::string& name) const { return ReadLines(Data(name)); }
  bool HasData(const std::string& name) const { return Exists(Data(name)); }

  TempDir root_;
  StateFixture fixture_{root_};
  ConversionState& state_ = fixture_.state;
};

using Lines = std::vector<std::string>;

}  // namespace v4::test
