#pragma once

#include <string>
#include <string_view>

#include "state/conversion_state.hpp"

namespace v4 {

// Converts the data set in state.dataSetDir: the fixed sequence of steps, each turning one
// old file into its version-4 file beside it, then the drive sync and "X1.txt". It is
// ConvertLayerStep, ConvertDataSetFiles, SyncFileSystemOf and MarkDataSet in this order;
// a parallel run calls them itself.
void ConvertDataSet(ConversionState& state);

// Step 1, the one that changes shared files (the new soil-name dictionaries and the KS pattern
// set): "X1.txt" written under the temporary name "X1.txt.partial", whose path it gives.
std::string ConvertLayerStep(ConversionState& state);
// Steps 2 to 23: the data set's own files. They read reference files of the pattern-data
// directories and change none, so those of several data sets may run at once.
void ConvertDataSetFiles(DataSetContext& state);
// Where "X1.txt" goes, as its name resolves in the data set's folder now. The runs take it once
// the steps are done, while the folder's listing is at hand, for the flush that marks the data set.
std::string MarkerPath(DataSetContext& state);
// "X1.txt.partial" (at `partial`) takes the name "X1.txt" (at `marker`, from MarkerPath): the
// data set counts as converted. Its files must have been made durable first.
void MarkDataSet(DataSetContext& state, const std::string& partial, const std::string& marker);

// The steps, in the order ConvertDataSet runs them. Each tests its source first; an absent
// or empty source skips the step (an empty one is deleted) and leaves its target untouched.

// Step 1: "N1A.TXT" into "X1.txt", written at `target_path` (always created, also when the
// source is absent). ConvertDataSet gives it its final name once the data set is done.
void ConvertN1AFile(ConversionState& state, const std::string& target_path);
void ConvertN4File(DataSetContext& state);   // step 2: "N4.TXT" into "X4.txt"
void ConvertN11File(DataSetContext& state);  // step 3: "N11.TXT" into "X11.txt"
void ConvertN3File(DataSetContext& state);   // step 4: "N3.TXT", "N3_1.txt" into "X3.txt"
// Steps 5 and 6: "N12.TXT" into "X12.TXT", "G101.TXT" into "X120.TXT", through "<base>.tmp".
void ConvertContinuedTextFile(DataSetContext& state, std::string_view base_name,
                              std::string_view target_name);
void ConvertN5File(DataSetContext& state);      // step 7: "N5.TXT" into "X5.txt", headers
void ConvertG3xFiles(DataSetContext& state);    // steps 8 to 13: "G30.TXT" … into "R30.txt" …
void ConvertG41File(DataSetContext& state);     // step 14: "G41.TXT" and side files
void ConvertMitudoFile(DataSetContext& state);  // step 15: "MITUDO.TXT" into "X14.txt"
void ConvertG72File(DataSetContext& state);     // step 16: "G72.TXT" into "R72.txt"
void ConvertN13File(DataSetContext& state);     // step 17: "N13.TXT" into "R13.txt"
void CopyG100File(DataSetContext& state);       // step 22: "G100.TXT" copied to "K100.TXT"
void ConvertG9033File(DataSetContext& state);   // step 23: "G9033.TXT" into "L202.txt"

}  // namespace v4
