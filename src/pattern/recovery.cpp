#include "pattern/recovery.hpp"

#include <charconv>
#include <optional>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"

namespace v4 {
namespace {

constexpr std::string_view kJournalHeader = "v4convert shared-file change";
constexpr std::string_view kJournalEnd = "end";

// A file of the unit: its name in the pattern directory, the length of its head and the bytes
// that follow it.
struct JournalWrite {
  std::string name;
  std::int64_t head = 0;
  std::string bytes;
};

// A temporary file that takes its file's name: a unit of the earlier form.
struct JournalRename {
  std::string from;  // names in the pattern directory
  std::string to;
};

// A journal holds writes or (when an earlier version wrote it) renames.
struct Journal {
  std::vector<JournalWrite> writes;
  std::vector<JournalRename> renames;
};

std::string Directory(const DataSetContext& state) {
  return SplitPath(state.NewPatternFile("x")).directory;
}

void WriteDurably(FileSystem& fs, const std::string& path, std::string_view bytes) {
  std::unique_ptr<OutputFile> output = fs.OpenWrite(path, WriteMode::kTruncate);
  output->Write(bytes);
  output->Sync();
  output->Close();
}

// Cuts the file behind its first `head` bytes and writes `bytes` behind them, durably.
void WriteBehindHead(FileSystem& fs, const std::string& path, std::int64_t head,
                     std::string_view bytes) {
  std::unique_ptr<OutputFile> output = fs.OpenWriteKeeping(path, head);
  if (!bytes.empty()) output->Write(bytes);
  output->Sync();
  output->Close();
}

// The journal: a header, the description, for each file a line "write<TAB>name<TAB>head<TAB>
// length" (the head's length, then that of the bytes after it) followed by those bytes and a
// line end, and an end line, so that a journal cut short is never taken for a whole one.
std::string JournalBytes(const SharedFileUnit& unit) {
  std::string description = unit.description;
  for (char& c : description) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::size_t size = kJournalHeader.size() + description.size() + kJournalEnd.size() + 3;
  for (const SharedFileWrite& write : unit.writes) size += write.bytes.size() + 64;
  std::string bytes;
  bytes.reserve(size);
  bytes.append(kJournalHeader).append("\n").append(description).append("\n");
  for (const SharedFileWrite& write : unit.writes) {
    bytes.append("write\t")
        .append(SplitPath(write.target).name)
        .append("\t")
        .append(std::to_string(write.head))
        .append("\t")
        .append(std::to_string(write.bytes.size()))
        .append("\n");
    bytes.append(write.bytes).append("\n");
  }
  bytes.append(kJournalEnd).append("\n");
  return bytes;
}

[[noreturn]] void Unreadable(const std::string& path) {
  ThrowDataError(
      Tr("the record of an unfinished change of the soil-name dictionaries \"{1}\" cannot be "
         "read; the files it names must be checked by hand",
         {path}));
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(kPathSeparators) == std::string_view::npos;
}

std::optional<std::int64_t> Count(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

Journal ParseJournal(const std::string& path, std::string_view bytes) {
  std::size_t position = 0;
  auto next_line = [&]() -> std::string_view {
    std::size_t end = bytes.find('\n', position);
    if (end == std::string_view::npos) Unreadable(path);
    std::string_view line = bytes.substr(position, end - position);
    position = end + 1;
    return line;
  };
  if (next_line() != kJournalHeader) Unreadable(path);
  next_line();  // the description
  Journal journal;
  for (;;) {
    const std::string_view line = next_line();
    if (line == kJournalEnd) break;
    const std::vector<std::string_view> fields = Fields(line);
    if (fields[0] == "write" && fields.size() == 4) {
      const std::optional<std::int64_t> head = Count(fields[2]);
      const std::optional<std::int64_t> length = Count(fields[3]);
      if (!IsPlainName(fields[1]) || !head || !length ||
          static_cast<std::uint64_t>(*length) >= bytes.size() - position ||
          bytes[position + static_cast<std::size_t>(*length)] != '\n') {
        Unreadable(path);
      }
      // A file written twice would not be written alike from every stage.
      for (const JournalWrite& earlier : journal.writes) {
        if (EqualsIgnoringAsciiCase(earlier.name, fields[1])) Unreadable(path);
      }
      journal.writes.push_back(
          {std::string(fields[1]), *head,
           std::string(bytes.substr(position, static_cast<std::size_t>(*length)))});
      position += static_cast<std::size_t>(*length) + 1;
    } else if (fields[0] == "rename" && fields.size() == 3 && IsPlainName(fields[1]) &&
               IsPlainName(fields[2])) {
      journal.renames.push_back({std::string(fields[1]), std::string(fields[2])});
    } else {
      Unreadable(path);
    }
  }
  if (position != bytes.size() || (!journal.writes.empty() && !journal.renames.empty())) {
    Unreadable(path);
  }
  return journal;
}

void RemoveTemporaryFiles(const DataSetContext& state) {
  for (const char* name : kUnitTemporaryNames)
    RemoveFile(state.sharedFiles, state.NewPatternFile(name));
  RemoveFile(state.sharedFiles, state.NewPatternFile(kJournalTemporaryName));
}

}  // namespace

void CommitSharedFileUnit(const DataSetContext& state, const SharedFileUnit& unit) {
  if (unit.writes.empty()) return;
  FileSystem& fs = state.sharedFiles;
  const std::string directory = Directory(state);
  const std::string journal_temporary = WritePath(fs, state.NewPatternFile(kJournalTemporaryName));
  const std::string journal = WritePath(fs, state.NewPatternFile(kJournalName));
  try {
    WriteDurably(fs, journal_temporary, JournalBytes(unit));
    fs.Rename(journal_temporary, journal);
  } catch (const ConversionError&) {
    // Nothing counts as changed yet: the shared files stay as they were.
    try {
      RemoveTemporaryFiles(state);
    } catch (const ConversionError&) {
      // What is left is removed by the next recovery.
    }
    throw;
  }
  // From here on the unit counts as made.
  fs.SyncDirectory(directory);
  bool created = false;
  for (const SharedFileWrite& write : unit.writes) {
    created = created || !fs.FileSize(write.target).has_value();
    WriteBehindHead(fs, write.target, static_cast<std::int64_t>(write.head), write.bytes);
  }
  // A file the unit created has its name made durable before the journal that would create
  // it again is gone.
  if (created) fs.SyncDirectory(directory);
  fs.Remove(journal);
  // The journal's end is made durable before anything but another journal changes the files:
  // a journal that came back would cut them again.
  fs.SyncDirectory(directory);
}

std::vector<std::pair<std::string, std::int64_t>> JournalTargets(const std::string& path,
                                                                 std::string_view bytes) {
  const Journal journal = ParseJournal(path, bytes);
  std::vector<std::pair<std::string, std::int64_t>> targets;
  for (const JournalWrite& write : journal.writes) targets.emplace_back(write.name, write.head);
  for (const JournalRename& rename : journal.renames) targets.emplace_back(rename.to, 0);
  return targets;
}

void RecoverSharedFiles(ConversionState& state) {
  if (state.newPatternDir.empty()) return;
  FileSystem& fs = state.sharedFiles;
  std::optional<std::string> journal_path = FindFile(fs, state.NewPatternFile(kJournalName));
  if (!journal_path) {
    RemoveTemporaryFiles(state);
    return;
  }
  const std::string directory = Directory(state);
  const Journal journal = ParseJournal(*journal_path, ReadWholeFile(fs, *journal_path));
  for (const JournalRename& rename : journal.renames) {
    // A temporary file that is gone has already taken its file's name.
    if (std::optional<std::string> from = FindFile(fs, state.NewPatternFile(rename.from))) {
      fs.Rename(*from, WritePath(fs, state.NewPatternFile(rename.to)));
    }
  }
  // Every file is checked before any is written, so a refused journal changes nothing.
  std::vector<std::string> paths;
  for (const JournalWrite& write : journal.writes) {
    const std::string path = WritePath(fs, state.NewPatternFile(write.name));
    const std::int64_t size = fs.FileSize(path).value_or(0);
    if (size < write.head) {
      ThrowDataError(
          Tr("the unfinished change recorded in \"{1}\" cannot be finished: \"{2}\" has {3} "
             "bytes, fewer than the {4} it keeps; the files it names must be checked by hand",
             {*journal_path, path, std::to_string(size), std::to_string(write.head)}));
    }
    paths.push_back(path);
  }
  for (std::size_t i = 0; i < journal.writes.size(); ++i) {
    const JournalWrite& write = journal.writes[i];
    WriteBehindHead(fs, paths[i], write.head, write.bytes);
  }
  fs.SyncDirectory(directory);
  fs.Remove(*journal_path);
  fs.SyncDirectory(directory);
  RemoveTemporaryFiles(state);
}

}  // namespace v4
