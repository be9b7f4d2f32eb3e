#pragma once

#include "state/conversion_state.hpp"

namespace v4 {

// "N7.txt" into the cross table "X7.txt".
void ConvertN7ToX7(DataSetContext& state);
// "G9051.txt" and "G90511.txt" merged by key into "L201.txt".
void ConvertG9051ToL201(DataSetContext& state);

}  // namespace v4
