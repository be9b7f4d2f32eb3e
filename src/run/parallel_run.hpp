#pragma once

#include "run/conversion_run.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

// The data sets of state.dataSetList converted with `jobs` threads beside the run's own, with
// files that end exactly as the run with one thread leaves them.
//
// The run's own thread is the ordered lane: in scan order it begins each data set (the observer
// hears DataSetStarting), reads and writes its title sheets, which look codes up in the code
// lists of the new pattern-data directory and extend them, and converts its layers, which
// register soil names and insert patterns. Every read and change of a shared file is therefore
// made in the order, and with the contents, of the run with one thread. Then the data set is
// handed to a worker thread for the steps of its own files (ConvertDataSetFiles), with a context
// of its own; those steps read reference lists that no step changes and write only in the data
// set's folder. The lane goes on with the next data set meanwhile, at most a few per thread
// ahead of the oldest one not yet finished.
//
// "X1.txt" takes its name in scan order: once the oldest data sets begun are done, one flush of
// the drive for all of them runs on a thread of its own while the lane goes on, and when it is
// done the lane names their "X1.txt" one after another (DataSetFinished after each), so a flush
// covers several data sets and never more than one is made per data set.
//
// A stop (StopRequested, asked before each data set) begins no further data set; every data set
// begun is finished and gets its "X1.txt", as with one thread. A failure begins no further data
// set either; the data sets before the failing one are finished and get their "X1.txt", and the
// failure of the first data set in scan order that failed is thrown once every thread has
// stopped, with state.dataSetDir naming that data set. Data sets after it may have been begun:
// they keep what they wrote (title sheets, layers with their registrations, target files) and
// have no "X1.txt", so the next run converts them again.
//
// Adds the data sets that got their "X1.txt" to outcome.converted and sets outcome.stopped.
void ConvertDataSetsInParallel(ConversionState& state, RunObserver& observer, unsigned jobs,
                               RunOutcome& outcome);

}  // namespace v4
