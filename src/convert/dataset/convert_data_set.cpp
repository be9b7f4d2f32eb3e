#include <functional>

#include "convert/cross/cross_tables.hpp"
#include "convert/dataset/dataset_steps.hpp"
#include "convert/merge/merged_tables.hpp"
#include "io/file_names.hpp"
#include "io/numeric_text.hpp"

namespace v4 {
namespace {

// A number too large for its field is reported with the step's source.
void RunStep(DataSetContext& state, std::string_view source_name,
             const std::function<void()>& step) {
  NamingFile(state.DataSetFile(source_name), step);
}

}  // namespace

std::string ConvertLayerStep(ConversionState& state) {
  // "X1.txt" marks a converted data set for every later scan, so it is written under a
  // temporary name and takes its own only once every step has finished: a run that fails
  // half-way leaves the data set to be converted again.
  PinnedFolder held(state.folderListings, state.dataSetDir);
  const std::string partial = WritePath(state.fs, state.DataSetFile("X1.txt.partial"));
  RunStep(state, "N1A.TXT", [&] { ConvertN1AFile(state, partial); });
  return partial;
}

void ConvertDataSetFiles(DataSetContext& state) {
  // Only these steps change the folder meanwhile, each through the run's listings.
  PinnedFolder held(state.folderListings, state.dataSetDir);
  RunStep(state, "N4.TXT", [&] { ConvertN4File(state); });
  RunStep(state, "N11.TXT", [&] { ConvertN11File(state); });
  RunStep(state, "N3.TXT", [&] { ConvertN3File(state); });
  RunStep(state, "N12.TXT", [&] { ConvertContinuedTextFile(state, "N12", "X12.TXT"); });
  RunStep(state, "G101.TXT", [&] { ConvertContinuedTextFile(state, "G101", "X120.TXT"); });
  RunStep(state, "N5.TXT", [&] { ConvertN5File(state); });
  ConvertG3xFiles(state);  // adds the name of each of its six sources itself
  RunStep(state, "G41.TXT", [&] { ConvertG41File(state); });
  RunStep(state, "MITUDO.TXT", [&] { ConvertMitudoFile(state); });
  RunStep(state, "G72.TXT", [&] { ConvertG72File(state); });
  RunStep(state, "N13.TXT", [&] { ConvertN13File(state); });
  RunStep(state, "N6.txt", [&] { MergeFlaggedRecords(state); });
  RunStep(state, "N7.txt", [&] { ConvertN7ToX7(state); });
  RunStep(state, "G9053.txt", [&] { MergeTablesByKey(state); });
  RunStep(state, "G9051.txt", [&] { ConvertG9051ToL201(state); });
  RunStep(state, "G100.TXT", [&] { CopyG100File(state); });
  RunStep(state, "G9033.TXT", [&] { ConvertG9033File(state); });
}

std::string MarkerPath(DataSetContext& state) {
  return WritePath(state.fs, state.DataSetFile("X1.txt"));
}

void MarkDataSet(DataSetContext& state, const std::string& partial, const std::string& marker) {
  state.dataSetFiles.Rename(partial, marker);
}

void ConvertDataSet(ConversionState& state) {
  const std::string partial = ConvertLayerStep(state);
  ConvertDataSetFiles(state);
  const std::string marker = MarkerPath(state);
  // "X1.txt" must not outlast a power cut that loses what the steps wrote, or the data set
  // would never be converted again: one drive sync makes every file of the data set
  // durable first (it also makes the "X1.txt" of the data set before durable). The shared
  // files were made durable by their own changes.
  state.dataSetFiles.SyncFileSystemOf(state.dataSetDir);
  MarkDataSet(state, partial, marker);
}

}  // namespace v4
