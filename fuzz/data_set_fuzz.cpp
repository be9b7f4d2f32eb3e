// A whole conversion run over a tree built from the input, held in memory: the drive "/d" with
// the data set "/d/site/BOR-1", the pattern directories "/p/new/" and "/p/old/" and the
// settings. Each part of the input (see fuzz_support.hpp) is one file: its first byte picks the
// name from kFiles, the rest is the content. A later part for the same name replaces it.
//
// Properties: the run ends, either done or with a ConversionError (any other exception, a
// crash or a hang is a fault); nothing outside the drive and the new pattern directory is
// written; a run that is done counts every data set it found as converted.
#include <string>
#include <vector>

#include "app/conversion_run.hpp"
#include "app/startup.hpp"
#include "fuzz_support.hpp"
#include "io/errors.hpp"
#include "memory_file_system.hpp"

namespace {

using v4::fuzz::Check;

constexpr const char* kDataSet = "/d/site/BOR-1/";
constexpr const char* kNew = "/p/new/";
constexpr const char* kOld = "/p/old/";

struct File {
  const char* directory;
  const char* name;
};

// Every file a run reads, in the spelling of the examples.
const File kFiles[] = {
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

bool Under(const std::string& path, const char* directory) { return path.rfind(directory, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  v4::fuzz::MemoryFileSystem fs;
  fs.AddFile("/s/Patdat32.ini", "[PATDAT]\r\n/p/new/\r\n");
  fs.AddFile("/s/Patdat.ini", "[PATDAT]\r\n/p/old/\r\n");
  fs.AddDirectory(kDataSet);
  fs.AddDirectory(kNew);
  fs.AddDirectory(kOld);
  for (std::string_view part : v4::fuzz::SplitParts(v4::fuzz::AsBytes(data, size))) {
    if (part.empty()) continue;
    const File& file = kFiles[static_cast<unsigned char>(part[0]) % std::size(kFiles)];
    fs.AddFile(std::string(file.directory) + file.name, std::string(part.substr(1)));
  }
  fs.beforeChange = [](const std::string& path) {
    Check(Under(path, "/d/") || Under(path, kNew),
          "a run writes only on the drive and in the new pattern directory");
  };

  v4::ConversionState state(fs);
  state.settingsDir = "/s";
  try {
    if (v4::StartUp(state) != v4::StartupResult::kReady) return 0;
    v4::RunObserver observer;
    const v4::RunOutcome outcome = v4::ConversionRun(state, "/d", observer);
    Check(outcome.converted == outcome.found, "a run that is done converted what it found");
    if (std::getenv("V4_FUZZ_VERBOSE") != nullptr) {
      std::fprintf(stderr, "converted %zu of %zu data sets\n", outcome.converted, outcome.found);
    }
  } catch (const v4::ConversionError& error) {
    v4::fuzz::Reported(error);
  }
  return 0;
}
