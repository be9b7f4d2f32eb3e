// The KS table and the old pattern loaders with the insertion of new patterns. The input's
// parts (see fuzz_support.hpp) are, in this order: "KSPCNTL.DAT" and "KSPAT.DAT" of the new
// pattern directory; "SIPCNTL.DAT", "SIPAT.DAT", "KSPCNTL.DAT", "KSPAT.DAT", "MAPCNTL.DAT" and
// "MAPAT.DAT" of the old one; the new "KISHITU.TXT" and "XKISHITU.TXT"; the old "KISHITU.TXT";
// and the layers, one a line: a byte for the alternating flag, six 16-bit little-endian
// component patterns, then the layer name in code page 932. An empty or missing part is an
// absent file.
//
// Properties: a failure is a ConversionError; only the new pattern directory is written; an
// insertion makes "KSPCNTL.DAT" one record longer and "KSPAT.DAT" longer by the new pattern's
// records at most, and every moved pattern keeps its records; the KS table follows the file.
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "memory_file_system.hpp"
#include "pattern/layer_pattern.hpp"
#include "run/startup.hpp"
#include "tables/pattern_table.hpp"

namespace {

using v4::fuzz::Check;

struct Layer {
  std::int16_t alternating = 0;
  v4::ComponentPatterns patterns{};
  std::u16string name;
};

std::vector<Layer> Layers(std::string_view part) {
  std::vector<Layer> layers;
  std::size_t start = 0;
  while (start < part.size() && layers.size() < 4) {
    std::size_t end = std::min(part.find('\n', start), part.size());
    std::string_view line = part.substr(start, end - start);
    start = end + 1;
    Layer layer;
    auto byte = [&](std::size_t i) {
      return i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
    };
    layer.alternating = static_cast<std::int16_t>(byte(0) % 3);
    for (std::size_t k = 0; k < 6; ++k) {
      layer.patterns[1 + k % 3][k / 3] =
          static_cast<std::int16_t>(byte(1 + 2 * k) | (byte(2 + 2 * k) << 8));
    }
    layer.name = v4::DecodeCp932(line.size() > 13 ? line.substr(13) : std::string_view());
    layers.push_back(layer);
  }
  return layers;
}

// The direct insertion into the bytes as they are: its size bounds and the moved patterns.
void CheckInsertion(const std::string& elements, const std::string& control, std::int16_t number,
                    const std::vector<v4::PatternElementRecord>& pattern) {
  v4::PatternInsertion inserted;
  try {
    inserted = v4::InsertPattern(elements, control, number, pattern, "KSPAT.DAT", "KSPCNTL.DAT");
  } catch (const v4::ConversionError&) {
    return;
  }
  const std::size_t count = control.size() / v4::kPatternControlSize;
  Check(inserted.control.size() == (count + 1) * v4::kPatternControlSize,
        "the control file grows by one record");
  Check(inserted.elements.size() <= elements.size() + pattern.size() * v4::kPatternElementSize,
        "the element file grows by the new pattern's records at most");
  // The records from the inserted one on are the old ones from the same point, moved.
  std::size_t slot = count;
  while (slot > 0) {
    const v4::PatternControlRecord old = v4::DecodeControlRecord(
        std::string_view(control).substr((slot - 1) * v4::kPatternControlSize));
    if (old.number < number) break;
    const v4::PatternControlRecord moved = v4::DecodeControlRecord(
        std::string_view(inserted.control).substr(slot * v4::kPatternControlSize));
    const auto n = static_cast<std::int64_t>(pattern.size());
    Check(moved.number == old.number && moved.firstRecord == old.firstRecord + n &&
              moved.lastRecord == old.lastRecord + n,
          "a moved control record moves by the new pattern's size");
    --slot;
  }
  const v4::PatternControlRecord added = v4::DecodeControlRecord(
      std::string_view(inserted.control).substr(slot * v4::kPatternControlSize));
  Check(added.number == number &&
            static_cast<std::int64_t>(added.lastRecord) - added.firstRecord + 1 ==
                static_cast<std::int64_t>(pattern.size()),
        "the new control record holds the new pattern");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = v4::fuzz::SplitParts(v4::fuzz::AsBytes(data, size));
  auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };
  static const char* const kFiles[] = {
      "/p/new/KSPCNTL.DAT", "/p/new/KSPAT.DAT",    "/p/old/SIPCNTL.DAT", "/p/old/SIPAT.DAT",
      "/p/old/KSPCNTL.DAT", "/p/old/KSPAT.DAT",    "/p/old/MAPCNTL.DAT", "/p/old/MAPAT.DAT",
      "/p/new/KISHITU.TXT", "/p/new/XKISHITU.TXT", "/p/old/KISHITU.TXT"};

  v4::fuzz::MemoryFileSystem fs;
  fs.AddFile("/s/Patdat32.ini", "[PATDAT]\r\n/p/new/\r\n");
  fs.AddFile("/s/Patdat.ini", "[PATDAT]\r\n/p/old/\r\n");
  fs.AddDirectory("/p/new");
  fs.AddDirectory("/p/old");
  for (std::size_t i = 0; i < std::size(kFiles); ++i) {
    if (!part(i).empty()) fs.AddFile(kFiles[i], std::string(part(i)));
  }
  fs.beforeChange = [](const std::string& path) {
    Check(path.rfind("/p/new/", 0) == 0, "only the new pattern directory is written");
  };

  v4::ConversionState state(fs);
  state.settingsDir = "/s";
  try {
    v4::StartUp(state);
    bool first = true;
    for (const Layer& layer : Layers(part(std::size(kFiles)))) {
      std::optional<std::size_t> records;
      try {
        v4::ReadOldPatternDir(state);
        const std::vector<v4::PatternElementRecord> pattern =
            v4::ComposePattern(state, layer.alternating, layer.patterns);
        records = pattern.size();
        if (first) {
          const std::string control(part(0));
          CheckInsertion(std::string(part(1)), control,
                         v4::NewPatternNumber(v4::PatternTableFromControlFile(control)), pattern);
          first = false;
        }
      } catch (const v4::ConversionError&) {
      }
      const std::size_t elements_before =
          fs.Content("/p/new/KSPAT.DAT") != nullptr ? fs.Content("/p/new/KSPAT.DAT")->size() : 0;
      v4::ConvertLayerPattern(state, layer.name, layer.alternating, layer.patterns);
      const std::string* elements = fs.Content("/p/new/KSPAT.DAT");
      const std::string* control = fs.Content("/p/new/KSPCNTL.DAT");
      if (records && elements != nullptr) {
        Check(elements->size() <= elements_before + *records * v4::kPatternElementSize,
              "a layer adds its pattern's records to \"KSPAT.DAT\" at most");
      }
      if (elements != nullptr && control != nullptr && !elements->empty()) {
        const v4::PatternTable table = v4::PatternTableFromControlFile(*control);
        Check(table.entries.size() == state.ksTable.entries.size(),
              "the KS table follows the file");
        for (std::size_t i = 0; i < table.entries.size(); ++i) {
          Check(table.entries[i].number == state.ksTable.entries[i].number &&
                    table.entries[i].firstRecord == state.ksTable.entries[i].firstRecord &&
                    table.entries[i].lastRecord == state.ksTable.entries[i].lastRecord,
                "the KS table follows the file");
        }
      }
    }
  } catch (const v4::ConversionError& error) {
    v4::fuzz::Reported(error);
  }
  return 0;
}
