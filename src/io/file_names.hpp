#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_system.hpp"

namespace v4 {

// The old program ran on a file system that ignores letter case and spells one file in several
// ways ("N1A.txt", "N1A.TXT"). Every file name is therefore matched without regard to ASCII
// letter case: reading, probing and deleting take the existing file whose name matches (the
// first in byte order when several do); writing takes that file too, so it keeps its
// spelling, and only otherwise creates the name as given.

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// `text` with its ASCII capitals made small: two names that equal each other letter case aside
// fold to the same text.
std::string FoldedAsciiCase(std::string_view text);
// The entries of `entries` whose names equal `name`, ASCII letter case aside, in their order.
std::vector<DirectoryEntry> MatchingEntries(const std::vector<DirectoryEntry>& entries,
                                            std::string_view name);

// A data-set file: the folder (without its trailing separator), the separator and the name.
std::string JoinPath(std::string_view directory, std::string_view name);

// Splits a path at its last separator (path_form.hpp): the folder part (empty for a bare name;
// a root folder with its separator) and the name.
struct PathParts {
  std::string directory;
  std::string name;
};
PathParts SplitPath(std::string_view path);

// The existing regular file that `path` names, letter case aside; nothing when none.
std::optional<std::string> FindFile(FileReader& fs, const std::string& path);

// The path to write `path` to: the existing file it names, letter case aside, or `path`. When
// only something other than a regular file holds the name, its path is given, so that the
// write refuses it.
std::string WritePath(FileReader& fs, const std::string& path);

// The size of the file `path` names, letter case aside; -1 when there is none. This is the
// probe every step uses: it never creates or changes a file.
std::int64_t FileSizeOf(FileReader& fs, const std::string& path);

// An existing file (an already resolved path) that has bytes, opened for reading: what probing
// its size and then opening it gives, with the size taken from the open file instead of by name
// once more. `file` is open only when the file has bytes; `size` is then its size, else 0 for
// an empty file and -1 for no regular file at the name. Where the open fails, the size is
// probed by name and decides as the probe would have: an empty file or none is no failure, and
// the open's failure goes on for a file that has bytes.
struct OpenedFile {
  std::unique_ptr<InputFile> file;
  std::int64_t size = -1;
};
OpenedFile OpenIfNotEmpty(FileReader& fs, const std::string& existing);

// The source test of every step: the file `path` names (letter case aside), open for reading,
// when it exists and is not empty. An empty file is deleted; an absent one stays absent
// (nothing is created).
struct SourceFile {
  std::string path;  // as resolved
  std::unique_ptr<InputFile> file;
};
std::optional<SourceFile> OpenSource(FileSystem& fs, const std::string& path);

// Deletes the file `path` names, letter case aside, when there is one. A name held by something
// other than a regular file is refused by the delete, so such a leftover is reported rather
// than passed over.
void RemoveFile(FileSystem& fs, const std::string& path);

// The whole content of an existing file (an already resolved path).
std::string ReadWholeFile(FileReader& fs, const std::string& path);
// What is left of a file open for reading, from where it stands to its end.
std::string ReadRest(InputFile& file);
// A file open for reading whose content is `bytes`, held in memory: it reads as the file they
// were read from, its size is theirs and its stamp `stamp`, that file's when they were read.
std::unique_ptr<InputFile> InputFromBytes(std::string bytes,
                                          std::optional<FileStamp> stamp = std::nullopt);

// Copies the file at `from` (an already resolved path) to `to` (resolved for writing here),
// replacing it: the copy is written under the name of `to` itself. A copy is a target of its
// data set like any other, complete once its "X1.txt" has its name; one a stopped run left
// half-written is written again by the next run.
void CopyFile(FileSystem& fs, const std::string& from, const std::string& to);
// The same from a file already open for reading, read from where it stands to its end.
void CopyFile(FileSystem& fs, InputFile& from, const std::string& to);
// The same from the bytes of a file the run has just written, held in memory.
void CopyBytesAsFile(FileSystem& fs, std::string_view bytes, const std::string& to);

// Writes `bytes` as the whole new content of `path` (resolved for writing here) by writing a
// temporary file beside it, making it durable and renaming it over `path` in one step.
void ReplaceFileAtomically(FileSystem& fs, const std::string& path, std::string_view bytes);

// Appends `bytes` to `path` (resolved for writing here; created when absent) in one write, so
// a line is never left half-written in a shared file. Before that, the file's end is made ready
// as ContentBeforeAppend says for records of `record_fields` fields, so the appended line is
// read back as a record of its own. A file with such repairs pending is rewritten atomically.
void AppendLineToSharedFile(FileSystem& fs, const std::string& path, std::string_view line_bytes,
                            int record_fields);

// `content` as it must stand before a line is appended to it, when it is read in records of
// `record_fields` fields. The record reader reads fields across lines and takes an empty line
// for an empty field, so a line appended behind the wrong end would be read shifted, or run on
// from the last line:
// - end-of-file bytes (0x1A), empty lines and lines of blanks behind its last line of text are
//   removed, and that line gets a CR LF when it has no line end;
// - a last record that the end cuts short gets its missing fields as empty lines, which read
//   as the empty fields the end gave it;
// - a comma that ends the last record's last field with nothing but blanks behind it on its
//   line gives way to the line end; the record reads the same.
// A content that needs none of this is given back unchanged.
std::string ContentBeforeAppend(std::string content, int record_fields);

}  // namespace v4
