#pragma once

#include "state/conversion_state.hpp"

namespace v4 {

// "G9053.txt", "G9054.txt" and "G9055.txt" merged by key into "L200.txt".
void MergeTablesByKey(DataSetContext& state);
// "N6.txt" and "G40.txt" merged by key into "X6.txt" with their flag columns.
void MergeFlaggedRecords(DataSetContext& state);

}  // namespace v4
