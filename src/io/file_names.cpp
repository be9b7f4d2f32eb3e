#include "io/file_names.hpp"

#include <array>

#include "io/errors.hpp"
#include "io/path_form.hpp"

namespace v4 {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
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
std::optional<std::string> FindEntry(FileSystem& fs, const std::string& path, bool any_kind) {
  PathParts parts = SplitPath(path);
  std::optional<std::string> other;
  for (const DirectoryEntry& entry : fs.List(parts.directory)) {
    if (!EqualsIgnoringAsciiCase(entry.name, parts.name)) continue;
    std::string found = parts.directory.empty()                  ? entry.name
                        : IsPathSeparator(parts.directory.back()) ? parts.directory + entry.name
                                                                  : JoinPath(parts.directory, entry.name);
    if (entry.kind == EntryKind::kFile) return found;
    if (any_kind && !other) other = std::move(found);
  }
  return other;
}

}  // namespace

std::optional<std::string> FindFile(FileSystem& fs, const std::string& path) {
  return FindEntry(fs, path, false);
}

std::string WritePath(FileSystem& fs, const std::string& path) {
  std::optional<std::string> existing = FindEntry(fs, path, true);
  return existing ? *existing : path;
}

std::int64_t FileSizeOf(FileSystem& fs, const std::string& path) {
  std::optional<std::string> existing = FindFile(fs, path);
  if (!existing) return -1;
  std::optional<std::int64_t> size = fs.FileSize(*existing);
  return size ? *size : -1;
}

void RemoveFile(FileSystem& fs, const std::string& path) {
  if (std::optional<std::string> existing = FindEntry(fs, path, true)) fs.Remove(*existing);
}

std::string ReadWholeFile(FileSystem& fs, const std::string& path) {
  std::unique_ptr<InputFile> file = fs.OpenRead(path);
  std::string bytes;
  std::array<char, 65536> chunk;
  for (;;) {
    std::size_t n = file->Read(chunk.data(), chunk.size());
    if (n == 0) break;
    bytes.append(chunk.data(), n);
  }
  return bytes;
}

void CopyFile(FileSystem& fs, const std::string& from, const std::string& to) {
  std::string target = WritePath(fs, to);
  std::string temporary = target + ".copying";
  {
    std::unique_ptr<InputFile> source = fs.OpenRead(from);
    std::unique_ptr<OutputFile> output = fs.OpenWrite(temporary, WriteMode::kTruncate);
    std::array<char, 65536> chunk;
    for (;;) {
      std::size_t n = source->Read(chunk.data(), chunk.size());
      if (n == 0) break;
      output->Write(std::string_view(chunk.data(), n));
    }
    output->Close();
  }
  fs.Rename(temporary, target);
}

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

void AppendLineToSharedFile(FileSystem& fs, const std::string& path, std::string_view line_bytes) {
  std::string target = WritePath(fs, path);
  std::optional<std::int64_t> size = fs.FileSize(target);
  if (size && *size > 0) {
    // Only the tail decides whether the file needs repair before the append: one that holds
    // text decides it exactly, one that holds none is no clean end.
    std::string tail = fs.ReadTail(target, 512);
    if (ContentBeforeAppend(tail) != tail) {
      std::string content = ContentBeforeAppend(ReadWholeFile(fs, target));
      content.append(line_bytes);
      ReplaceFileAtomically(fs, target, content);
      return;
    }
  }
  std::unique_ptr<OutputFile> output = fs.OpenWrite(target, WriteMode::kAppend);
  output->Write(line_bytes);
  output->Sync();
  output->Close();
}

std::string ContentBeforeAppend(std::string content) {
  auto is_text = [](char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\x1A';
  };
  std::size_t end = content.size();
  while (end > 0 && !is_text(content[end - 1])) --end;
  if (end == 0) return std::string();
  // The last line of text keeps its blanks and its line end.
  while (end < content.size() && (content[end] == ' ' || content[end] == '\t')) ++end;
  std::string_view rest = std::string_view(content).substr(end);
  if (rest == "\r\n" || rest == "\n" || rest == "\r") return content;
  content.resize(end);
  content += "\r\n";
  return content;
}

}  // namespace v4
