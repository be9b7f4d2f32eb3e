#include "io/file_names.hpp"

#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include "io/errors.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "io/record_reader.hpp"

namespace v4 {
namespace {

// Independent of the locale, and bytes outside A to Z stay as they are, so non-ASCII letters in
// UTF-8 names must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string FoldedAsciiCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = LowerAscii(c);
  return folded;
}

std::vector<DirectoryEntry> MatchingEntries(const std::vector<DirectoryEntry>& entries,
                                            std::string_view name) {
  std::vector<DirectoryEntry> matching;
  for (const DirectoryEntry& entry : entries) {
    if (EqualsIgnoringAsciiCase(entry.name, name)) matching.push_back(entry);
  }
  return matching;
}

std::vector<DirectoryEntry> FileReader::ListMatching(const std::string& directory,
                                                     std::string_view name) {
  return MatchingEntries(List(directory), name);
}

void FileSystem::RemoveFolder(const std::string& path) {
  ThrowFileError(TrLater("delete the folder"), path, ENOTSUP);
}

FolderClaim FileSystem::ClaimFolder(const std::string& path) {
  if (!IsDirectory(path)) return {};
  return {FolderClaim::State::kClaimed, std::make_unique<FileLock>()};
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += kPathSeparator;
  path += name;
  return path;
}

PathParts SplitPath(std::string_view path) {
  std::size_t slash = path.find_last_of(kPathSeparators);
  if (slash == std::string_view::npos) return {"", std::string(path)};
  // A root folder ("/", "C:\") keeps its separator so that it still names the root.
  std::string_view directory = path.substr(0, slash);
  if (directory.empty() || IsDriveOnly(directory)) directory = path.substr(0, slash + 1);
  return {std::string(directory), std::string(path.substr(slash + 1))};
}

namespace {

// The entry of the folder of `path` whose name matches its name, letter case aside: the first
// regular file in byte order; when there is none and `any_kind` is set, the first entry of any
// other kind (a folder, a link, a FIFO), which then holds the name.
std::optional<std::string> FindEntry(FileReader& fs, const std::string& path, bool any_kind) {
  PathParts parts = SplitPath(path);
  std::optional<std::string> other;
  for (const DirectoryEntry& entry : fs.ListMatching(parts.directory, parts.name)) {
    std::string found = parts.directory.empty() ? entry.name
                        : IsPathSeparator(parts.directory.back())
                            ? parts.directory + entry.name
                            : JoinPath(parts.directory, entry.name);
    if (entry.kind == EntryKind::kFile) return found;
    if (any_kind && !other) other = std::move(found);
  }
  return other;
}

}  // namespace

std::optional<std::string> FindFile(FileReader& fs, const std::string& path) {
  return FindEntry(fs, path, false);
}

std::string WritePath(FileReader& fs, const std::string& path) {
  std::optional<std::string> existing = FindEntry(fs, path, true);
  return existing ? *existing : path;
}

std::int64_t FileSizeOf(FileReader& fs, const std::string& path) {
  std::optional<std::string> existing = FindFile(fs, path);
  if (!existing) return -1;
  std::optional<std::int64_t> size = fs.FileSize(*existing);
  return size ? *size : -1;
}

OpenedFile OpenIfNotEmpty(FileReader& fs, const std::string& existing) {
  try {
    std::unique_ptr<InputFile> file = fs.OpenRead(existing);
    const std::int64_t size = file->Size();
    if (size > 0) return {std::move(file), size};
    return {nullptr, 0};
  } catch (const ConversionError&) {
    std::optional<std::int64_t> size = fs.FileSize(existing);
    if (size && *size > 0) throw;
    return {nullptr, size ? *size : -1};
  }
}

std::optional<SourceFile> OpenSource(FileSystem& fs, const std::string& path) {
  std::optional<std::string> existing = FindFile(fs, path);
  if (!existing) return std::nullopt;
  OpenedFile opened = OpenIfNotEmpty(fs, *existing);
  // OpenIfNotEmpty has already closed an empty file, so no handle of its own is open during the
  // delete. A size of -1 means there is nothing to delete.
  if (opened.size == 0) fs.Remove(*existing);
  if (!opened.file) return std::nullopt;
  return SourceFile{std::move(*existing), std::move(opened.file)};
}

void RemoveFile(FileSystem& fs, const std::string& path) {
  if (std::optional<std::string> existing = FindEntry(fs, path, true)) fs.Remove(*existing);
}

std::string ReadRest(InputFile& file) {
  std::string bytes;
  std::array<char, 65536> chunk;
  while (std::size_t n = file.Read(chunk.data(), chunk.size())) bytes.append(chunk.data(), n);
  return bytes;
}

namespace {

class BytesInputFile final : public InputFile {
 public:
  BytesInputFile(std::string bytes, std::optional<FileStamp> stamp)
      : bytes_(std::move(bytes)), stamp_(stamp) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = bytes_.copy(buffer, size, at_);
    at_ += n;
    return n;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::optional<FileStamp> Stamp() override { return stamp_; }

 private:
  std::string bytes_;
  std::optional<FileStamp> stamp_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<InputFile> InputFromBytes(std::string bytes, std::optional<FileStamp> stamp) {
  return std::make_unique<BytesInputFile>(std::move(bytes), stamp);
}

std::string ReadWholeFile(FileReader& fs, const std::string& path) {
  return ReadRest(*fs.OpenRead(path));
}

namespace {

// Writes the copy through `write` under the name of `target` (a path resolved for writing). A
// copy is one of its data set's targets: it is complete once the data set's "X1.txt" has its
// name, and a copy a stopped run left half-written is written again by the next, as every
// other target is.
template <typename Write>
void CopyToTarget(FileSystem& fs, const std::string& target, Write write) {
  std::unique_ptr<OutputFile> output = fs.OpenWrite(target, WriteMode::kTruncate);
  write(*output);
  output->Close();
}

// Writes what is left of `source` under the name of `target`.
void CopyToTarget(FileSystem& fs, InputFile& source, const std::string& target) {
  CopyToTarget(fs, target, [&](OutputFile& output) {
    std::array<char, 65536> chunk;
    while (std::size_t n = source.Read(chunk.data(), chunk.size())) {
      output.Write(std::string_view(chunk.data(), n));
    }
  });
}

}  // namespace

void CopyFile(FileSystem& fs, const std::string& from, const std::string& to) {
  const std::string target = WritePath(fs, to);
  // The opened file is a temporary that lives until the end of this statement, hence through the
  // whole copy.
  CopyToTarget(fs, *fs.OpenRead(from), target);
}

void CopyFile(FileSystem& fs, InputFile& from, const std::string& to) {
  CopyToTarget(fs, from, WritePath(fs, to));
}

void CopyBytesAsFile(FileSystem& fs, std::string_view bytes, const std::string& to) {
  CopyToTarget(fs, WritePath(fs, to), [&](OutputFile& output) {
    if (!bytes.empty()) output.Write(bytes);
  });
}

// The order matters: Sync before the rename, so that the name does not come to stand for content
// that is not yet durable, and SyncDirectory after it, so that the rename itself lasts.
// CopyToTarget makes neither of these calls.
void ReplaceFileAtomically(FileSystem& fs, const std::string& path, std::string_view bytes) {
  std::string target = WritePath(fs, path);
  std::string temporary = target + ".new";
  {
    std::unique_ptr<OutputFile> output = fs.OpenWrite(temporary, WriteMode::kTruncate);
    output->Write(bytes);
    output->Sync();
    output->Close();
  }
  fs.Rename(temporary, target);
  fs.SyncDirectory(SplitPath(target).directory);
}

void AppendLineToSharedFile(FileSystem& fs, const std::string& path, std::string_view line_bytes,
                            int record_fields) {
  std::string target = WritePath(fs, path);
  std::optional<std::int64_t> size = fs.FileSize(target);
  if (size && *size > 0) {
    // Where the last record ends depends on every record before it, so the whole file decides
    // whether it needs repair before the append.
    std::string content = ReadWholeFile(fs, target);
    std::string repaired = ContentBeforeAppend(content, record_fields);
    if (repaired != content) {
      // The repair and the new line go into one replacement, so no reader finds the file repaired
      // but without the line.
      repaired.append(line_bytes);
      ReplaceFileAtomically(fs, target, repaired);
      return;
    }
  }
  std::unique_ptr<OutputFile> output = fs.OpenWrite(target, WriteMode::kAppend);
  output->Write(line_bytes);
  output->Sync();
  output->Close();
}

// Works in two stages: first the end of the text is trimmed to one line end, then the records are
// read to see whether the last one is complete. record_fields must be at least 1; with 0 the
// reading loop would take no field and not advance.
std::string ContentBeforeAppend(std::string content, int record_fields) {
  auto is_text = [](char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\x1A';
  };
  std::size_t end = content.size();
  while (end > 0 && !is_text(content[end - 1])) --end;
  if (end == 0) return std::string();
  // The last line of text keeps its blanks and its line end.
  while (end < content.size() && (content[end] == ' ' || content[end] == '\t')) ++end;
  std::string_view rest = std::string_view(content).substr(end);
  // Exactly one line end behind the text is kept in whatever style it has. Anything else,
  // including nothing at all, is replaced: "a,b" followed by two LFs becomes "a,b" and one CR LF.
  if (rest != "\r\n" && rest != "\n" && rest != "\r") {
    content.resize(end);
    content += "\r\n";
  }
  // Where the last record ends, read as the reader reads it.
  RecordReader reader = RecordReader::OverBytes(content);
  std::u16string field;
  int fields = record_fields;
  while (!reader.AtEnd()) {
    // Restarted for each record, so after the loop the count is that of the last record.
    fields = 0;
    for (int i = 0; i < record_fields; ++i) fields += reader.ReadField(field) ? 1 : 0;
  }
  const auto record_end = static_cast<std::size_t>(reader.Position() - 1);
  if (fields < record_fields) {
    // With three fields to a record and one read, two empty lines are added.
    for (int i = fields; i < record_fields; ++i) content += "\r\n";
  } else if (record_end < content.size() && record_end > 0 && content[record_end - 1] == ',') {
    // Drops the comma and what stands behind it: with two fields to a record, a last line "1,2,"
    // becomes "1,2" with a CR LF.
    content.resize(record_end - 1);
    content += "\r\n";
  }
  return content;
}

}  // namespace v4
