#pragma once

#include "run/conversion_run.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

// The one scheduler of a run, for every number of jobs: the data sets of state.dataSetList in
// scan order on the calling thread (the lane), which does the steps that read or change shared
// files, and the steps of each data set's own files on `jobs` worker threads, or, with one job,
// on the lane itself right after. Every file ends byte for byte the same for every `jobs`.
// The flush, the marker, stop and failure are told in doc/design.md ("The run").
//
// Adds the data sets that got their "X1.txt" to outcome.converted and sets outcome.stopped. A
// failure is thrown once every thread has stopped, with state.dataSetDir naming the first data
// set in scan order that failed. With `keep_going` a data set's own failure is told to the
// observer, counted in outcome.failed and gone past (doc/design.md, "Going on past a failure").
void ConvertDataSets(ConversionState& state, RunObserver& observer, unsigned jobs,
                     RunOutcome& outcome, bool keep_going = false);

}  // namespace v4
