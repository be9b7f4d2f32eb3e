#pragma once

// The tree a data-set fuzz target builds from its input, held in memory: the drive "/d" with
// the data set "/d/site/BOR-1" (and "/d/site/BOR-2" to "/d/site/BOR-9" when they get a file),
// the pattern directories "/p/new/" and "/p/old/" and the settings "/s". Each part of the input
// (see fuzz_support.hpp) is one file: its first byte picks the name from kFiles, the rest is the
// content. A part whose first byte is kOtherDataSet names a file of any data set instead: its
// second byte picks the data set ("BOR-1" to "BOR-9"), its third the name among the data-set
// files of kFiles, and the rest is the content. A later part for the same name replaces it.
//
// The run converts with one job, or with as many as the environment variable V4_FUZZ_JOBS
// gives (1 to kMostJobs).

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "memory_file_system.hpp"
#include "run/conversion_run.hpp"
#include "run/startup.hpp"

namespace v4::fuzz {

inline constexpr const char* kDataSet = "/d/site/BOR-1/";
inline constexpr const char* kNew = "/p/new/";
inline constexpr const char* kOld = "/p/old/";

struct File {
  const char* directory;
  const char* name;
};

// Every file a run reads, in the spelling of the examples.
inline constexpr File kFiles[] = {
    {kDataSet, "N1A.TXT"},
    {kDataSet, "N4.TXT"},
    {kDataSet, "N11.TXT"},
    {kDataSet, "N3.TXT"},
    {kDataSet, "N3_1.txt"},
    {kDataSet, "N12.TXT"},
    {kDataSet, "G101.TXT"},
    {kDataSet, "N5.TXT"},
    {kDataSet, "N5.hed"},
    {kDataSet, "N5.hd2"},
    {kDataSet, "G30.TXT"},
    {kDataSet, "G31.TXT"},
    {kDataSet, "G32.TXT"},
    {kDataSet, "G33.TXT"},
    {kDataSet, "G34.TXT"},
    {kDataSet, "G35.TXT"},
    {kDataSet, "G40.txt"},
    {kDataSet, "G41.TXT"},
    {kDataSet, "G41A.txt"},
    {kDataSet, "G41B.txt"},
    {kDataSet, "MITUDO.TXT"},
    {kDataSet, "G72.TXT"},
    {kDataSet, "N13.TXT"},
    {kDataSet, "G100.TXT"},
    {kDataSet, "G9033.TXT"},
    {kDataSet, "N6.txt"},
    {kDataSet, "N7.txt"},
    {kDataSet, "G9051.txt"},
    {kDataSet, "G90511.txt"},
    {kDataSet, "G9053.txt"},
    {kDataSet, "G9054.txt"},
    {kDataSet, "G9055.txt"},
    {kDataSet, "g102.txt"},
    {kDataSet, "titl1.txt"},
    {kDataSet, "titl2.txt"},
    {kDataSet, "titl21.txt"},
    {kDataSet, "titl3.txt"},
    {kDataSet, "titl4.txt"},
    {kDataSet, "titl5.txt"},
    {kDataSet, "X1.txt"},
    {kDataSet, "X4.txt"},
    {kDataSet, "X6.txt"},
    {kNew, "KSPAT.DAT"},
    {kNew, "KSPCNTL.DAT"},
    {kNew, "KONNYU.TXT"},
    {kNew, "KISHITU.TXT"},
    {kNew, "XKISHITU.TXT"},
    {kNew, "L1.txt"},
    {kNew, "L2.txt"},
    {kNew, "L3.txt"},
    {kNew, "L4.txt"},
    {kNew, "l10.txt"},
    {kNew, "L13.txt"},
    {kNew, "L14.txt"},
    {kNew, "L15.txt"},
    {kNew, "L16.txt"},
    {kNew, "L17.txt"},
    {kNew, "L18.txt"},
    {kNew, "L18b.txt"},
    {kNew, "L19.txt"},
    {kNew, "L100.txt"},
    {kNew, "L23.txt"},
    {kNew, "L200.txt"},
    {kNew, "L201.txt"},
    {kNew, "V4CONVERT.JNL"},
    {kOld, "KISHITU.TXT"},
    {kOld, "SHITU.TXT"},
    {kOld, "MAJIRI.TXT"},
    {kOld, "KONNYU.TXT"},
    {kOld, "SIPCNTL.DAT"},
    {kOld, "SIPAT.DAT"},
    {kOld, "KSPCNTL.DAT"},
    {kOld, "KSPAT.DAT"},
    {kOld, "MAPCNTL.DAT"},
    {kOld, "MAPAT.DAT"},
    {kOld, "L8.txt"},
    {kOld, "L9.txt"},
    {kOld, "L22.txt"},
    {"/d/site/BOR-2/", "N1A.TXT"},
};

// The data-set files are the first entries of kFiles.
inline constexpr std::size_t kDataSetFiles = 42;
static_assert(std::string_view(kFiles[kDataSetFiles - 1].directory) == kDataSet &&
              std::string_view(kFiles[kDataSetFiles].directory) != kDataSet);

// The first byte of a part that names a file of any data set.
inline constexpr unsigned char kOtherDataSet = 0xFF;

// True for `directory` itself and every path below it.
inline bool Under(const std::string& path, std::string_view directory) {
  if (!directory.empty() && directory.back() == '/') directory.remove_suffix(1);
  return path.compare(0, directory.size(), directory) == 0 &&
         (path.size() == directory.size() || path[directory.size()] == '/');
}

inline void BuildTree(MemoryFileSystem& fs, std::string_view input) {
  fs.AddFile("/s/Patdat32.ini", "[PATDAT]\r\n/p/new/\r\n");
  fs.AddFile("/s/Patdat.ini", "[PATDAT]\r\n/p/old/\r\n");
  fs.AddDirectory(kDataSet);
  fs.AddDirectory(kNew);
  fs.AddDirectory(kOld);
  for (std::string_view part : SplitParts(input)) {
    if (part.empty()) continue;
    const auto first = static_cast<unsigned char>(part[0]);
    if (first == kOtherDataSet) {
      if (part.size() < 3) continue;
      const auto data_set = static_cast<unsigned char>(part[1]) % 9 + 1;
      const File& file = kFiles[static_cast<unsigned char>(part[2]) % kDataSetFiles];
      fs.AddFile("/d/site/BOR-" + std::to_string(data_set) + "/" + file.name,
                 std::string(part.substr(3)));
      continue;
    }
    const File& file = kFiles[first % std::size(kFiles)];
    fs.AddFile(std::string(file.directory) + file.name, std::string(part.substr(1)));
  }
}

// The jobs the run converts with: V4_FUZZ_JOBS, or 1.
inline unsigned Jobs() {
  const char* text = std::getenv("V4_FUZZ_JOBS");
  if (text == nullptr) return 1;
  const unsigned long jobs = std::strtoul(text, nullptr, 10);
  return jobs < 1 ? 1 : jobs > kMostJobs ? kMostJobs : static_cast<unsigned>(jobs);
}

// A run as the command line makes it: start-up, then the conversion of the drive. Gives false
// when start-up refuses; a failure throws ConversionError.
inline bool RunConversion(MemoryFileSystem& fs, RunOutcome* outcome = nullptr) {
  ConversionState state(fs);
  state.settingsDir = "/s";
  if (StartUp(state) != StartupResult::kReady) return false;
  RunObserver observer;
  RunOutcome result = ConversionRun(state, "/d", observer, Jobs());
  if (outcome != nullptr) *outcome = result;
  return true;
}

// Whether a scan of the drive finds data sets to convert.
inline bool FindsDataSets(MemoryFileSystem& fs) {
  ConversionState state(fs);
  RunObserver observer;
  ScanDataSets(state, "/d", observer);
  return !state.dataSetList.empty();
}

}  // namespace v4::fuzz
