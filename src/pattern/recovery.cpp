#include "pattern/recovery.hpp"

#include <optional>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"

namespace v4 {
namespace {

constexpr std::string_view kRecordHeader = "v4convert shared-file change";
constexpr std::string_view kRecordEnd = "end";

struct Rename {
  std::string from;  // names in the pattern directory
  std::string to;
};

std::string Directory(const ConversionState& state) {
  return SplitPath(state.NewPatternFile("x")).directory;
}

void WriteDurably(FileSystem& fs, const std::string& path, std::string_view bytes) {
  std::unique_ptr<OutputFile> output = fs.OpenWrite(path, WriteMode::kTruncate);
  output->Write(bytes);
  output->Sync();
  output->Close();
}

// The record: a header, the description, one "rename<TAB>temporary<TAB>target" line per file
// and an end line, so that a record cut short is never taken for a whole one.
std::string RecordBytes(const SharedFileUnit& unit) {
  std::string bytes = std::string(kRecordHeader) + "\n" + unit.description + "\n";
  for (const SharedFileChange& change : unit.changes) {
    bytes += "rename\t" + change.temporaryName + "\t" + SplitPath(change.target).name + "\n";
  }
  bytes += std::string(kRecordEnd) + "\n";
  return bytes;
}

std::vector<Rename> ParseRecord(const std::string& path, const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  auto broken = [&] {
    ThrowDataError(
        Tr("the record of an unfinished change of the soil-name dictionaries \"{1}\" cannot be "
           "read; the files it names must be checked by hand",
           {path}));
  };
  if (lines.size() < 3 || lines.front() != kRecordHeader || lines.back() != kRecordEnd) broken();
  std::vector<Rename> renames;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (line.compare(0, tab1, "rename") != 0 || tab2 == std::string::npos) broken();
    Rename rename{line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)};
    if (rename.from.empty() || rename.to.empty() ||
        rename.from.find_first_of(kPathSeparators) != std::string::npos ||
        rename.to.find_first_of(kPathSeparators) != std::string::npos) {
      broken();
    }
    renames.push_back(std::move(rename));
  }
  return renames;
}

void RemoveTemporaryFiles(ConversionState& state) {
  for (const char* name : kUnitTemporaryNames) RemoveFile(state.fs, state.NewPatternFile(name));
  RemoveFile(state.fs, state.NewPatternFile(kUnitRecordTemporaryName));
}

}  // namespace

void CommitSharedFileUnit(ConversionState& state, const SharedFileUnit& unit) {
  FileSystem& fs = state.fs;
  const std::string directory = Directory(state);
  std::vector<std::string> temporaries;
  const std::string record_temporary =
      WritePath(fs, state.NewPatternFile(kUnitRecordTemporaryName));
  const std::string record = WritePath(fs, state.NewPatternFile(kUnitRecordName));
  try {
    for (const SharedFileChange& change : unit.changes) {
      temporaries.push_back(WritePath(fs, state.NewPatternFile(change.temporaryName)));
      WriteDurably(fs, temporaries.back(), change.bytes);
    }
    WriteDurably(fs, record_temporary, RecordBytes(unit));
    fs.Rename(record_temporary, record);
  } catch (const ConversionError&) {
    // Nothing counts as changed yet: the temporary files go, the shared files stay as they were.
    try {
      RemoveTemporaryFiles(state);
    } catch (const ConversionError&) {
      // What is left is removed by the next recovery.
    }
    throw;
  }
  fs.SyncDirectory(directory);
  for (std::size_t i = 0; i < unit.changes.size(); ++i) {
    fs.Rename(temporaries[i], unit.changes[i].target);
  }
  fs.SyncDirectory(directory);
  fs.Remove(record);
  fs.SyncDirectory(directory);
}

void RecoverSharedFiles(ConversionState& state) {
  if (state.newPatternDir.empty()) return;
  FileSystem& fs = state.fs;
  std::optional<std::string> record = FindFile(fs, state.NewPatternFile(kUnitRecordName));
  if (!record) {
    RemoveTemporaryFiles(state);
    return;
  }
  const std::string directory = Directory(state);
  for (const Rename& rename : ParseRecord(*record, ReadWholeFile(fs, *record))) {
    // A temporary file that is gone has already taken its file's name.
    if (std::optional<std::string> from = FindFile(fs, state.NewPatternFile(rename.from))) {
      fs.Rename(*from, WritePath(fs, state.NewPatternFile(rename.to)));
    }
  }
  fs.SyncDirectory(directory);
  fs.Remove(*record);
  fs.SyncDirectory(directory);
  RemoveTemporaryFiles(state);
}

}  // namespace v4
