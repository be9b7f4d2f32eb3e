#include "pattern/shared_copies.hpp"

#include "io/errors.hpp"
#include "io/file_names.hpp"

namespace v4 {
namespace {

std::string ContentOf(FileSystem& fs, const std::string& path) {
  std::optional<std::string> existing = FindFile(fs, path);
  return existing ? ReadWholeFile(fs, *existing) : std::string();
}

}  // namespace

SharedCopies& EnsureSharedCopies(ConversionState& state) {
  std::optional<SharedCopies>& shared = state.patterns.shared;
  if (shared) return *shared;
  RecoverSharedFiles(state);
  FileSystem& fs = state.fs;
  SharedCopies copies;
  const std::string kishitu = WritePath(fs, state.NewPatternFile(kKishituName));
  copies.kishitu.Adopt(kishitu, ContentOf(fs, kishitu));
  const std::string xkishitu = WritePath(fs, state.NewPatternFile(kXkishituName));
  copies.xkishitu.Adopt(xkishitu, ContentOf(fs, xkishitu));
  copies.elements.path = WritePath(fs, state.NewPatternFile(kElementFileName));
  copies.elements.bytes = ContentOf(fs, copies.elements.path);
  copies.control.path = WritePath(fs, state.NewPatternFile(kControlFileName));
  copies.control.bytes = ContentOf(fs, copies.control.path);
  // The KS table follows the control file as read now, by the rule of the start-up load.
  if (!copies.elements.bytes.empty() && !copies.control.bytes.empty()) {
    state.ksTable = PatternTableFromControlFile(copies.control.bytes);
  }
  shared = std::move(copies);
  return *shared;
}

void CheckSharedCopies(ConversionState& state) {
  std::optional<SharedCopies>& shared = state.patterns.shared;
  if (!shared) return;
  FileSystem& fs = state.fs;
  // One listing of the pattern directory serves every name, letter case aside.
  const std::vector<DirectoryEntry> entries =
      fs.List(SplitPath(state.NewPatternFile("x")).directory);
  auto existing = [&](std::string_view name) -> std::optional<std::string> {
    for (const DirectoryEntry& entry : entries) {
      if (entry.kind == EntryKind::kFile && EqualsIgnoringAsciiCase(entry.name, name)) {
        return state.NewPatternFile(entry.name);
      }
    }
    return std::nullopt;
  };
  auto differs = [&](std::string_view name, const std::string& path, std::size_t size) {
    std::optional<std::string> found = existing(name);
    if (!found) return path != state.NewPatternFile(name) || size != 0;
    std::optional<std::int64_t> actual = fs.FileSize(*found);
    return *found != path || !actual || *actual != static_cast<std::int64_t>(size);
  };
  if (differs(kKishituName, shared->kishitu.path(), shared->kishitu.bytes().size()) ||
      differs(kXkishituName, shared->xkishitu.path(), shared->xkishitu.bytes().size()) ||
      differs(kElementFileName, shared->elements.path, shared->elements.bytes.size()) ||
      differs(kControlFileName, shared->control.path, shared->control.bytes.size()) ||
      existing(kUnitRecordName)) {
    shared.reset();
  }
}

void CommitAndAdopt(ConversionState& state, const SharedFileUnit& unit) {
  try {
    CommitSharedFileUnit(state, unit);
  } catch (const ConversionError&) {
    state.patterns.shared.reset();
    throw;
  }
  SharedCopies& copies = *state.patterns.shared;
  for (const SharedFileChange& change : unit.changes) {
    if (change.target == copies.kishitu.path()) copies.kishitu.Update(change.bytes);
    if (change.target == copies.xkishitu.path()) copies.xkishitu.Update(change.bytes);
    if (change.target == copies.elements.path) copies.elements.bytes = change.bytes;
    if (change.target == copies.control.path) copies.control.bytes = change.bytes;
  }
}

}  // namespace v4
