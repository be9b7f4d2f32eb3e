#include "pattern/shared_copies.hpp"

#include <algorithm>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "tables/soil_name_dictionary.hpp"

namespace v4 {
namespace {

// The content of a shared file, read into room of its size and some to grow into
// (RoomToGrow), so a long dictionary is neither copied while it is read nor when a line is
// added to its copy.
std::string ContentOf(FileReader& fs, const std::string& path) {
  std::optional<std::string> existing = FindFile(fs, path);
  if (!existing) return std::string();
  std::unique_ptr<InputFile> file = fs.OpenRead(*existing);
  std::string bytes;
  if (const std::int64_t size = file->Size(); size > 0) {
    bytes.reserve(static_cast<std::size_t>(size) + RoomToGrow(static_cast<std::size_t>(size)));
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const std::size_t n = file->Read(bytes.data() + filled, bytes.size() - filled);
      if (n == 0) break;
      filled += n;
    }
    bytes.resize(filled);
  }
  // What a file that grew since its size was taken holds further.
  bytes += ReadRest(*file);
  return bytes;
}

// How many leading bytes `a` and `b` have in common.
std::size_t CommonPrefixLength(std::string_view a, std::string_view b) {
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                  a.begin());
}

// A file whose copy now differs from the file from byte `from` on, or earlier.
void MarkUnwritten(std::optional<std::size_t>& unwritten, std::size_t from) {
  unwritten = unwritten ? std::min(*unwritten, from) : from;
}

// Takes a change into its file's copy. A file a change names exists afterwards, so an empty
// copy, which may stand for an absent file, is written even when the change leaves it empty.
// Gives the copy's size afterwards (0 for a file the copies do not hold).
std::size_t TakeWrite(SharedCopies& copies, const SharedFileWrite& write) {
  auto mark = [](std::optional<std::size_t>& unwritten, std::size_t common, std::size_t old_size,
                 std::size_t new_size) {
    if (common != old_size || common != new_size || new_size == 0) {
      MarkUnwritten(unwritten, common);
    }
  };
  auto take_dictionary = [&](SoilNameDictionary& dictionary,
                             std::optional<std::size_t>& unwritten) {
    const std::size_t old_size = dictionary.bytes().size();
    const std::size_t common = dictionary.Update(write.head, write.bytes);
    mark(unwritten, common, old_size, dictionary.bytes().size());
    return dictionary.bytes().size();
  };
  auto take_binary = [&](SharedBinaryFile& file, std::optional<std::size_t>& unwritten) {
    const std::size_t old_size = file.bytes.size();
    const std::size_t head = std::min(write.head, old_size);
    const std::size_t common =
        head + CommonPrefixLength(std::string_view(file.bytes).substr(head), write.bytes);
    file.bytes.resize(common);
    file.bytes.append(write.bytes, common - head);
    mark(unwritten, common, old_size, file.bytes.size());
    return file.bytes.size();
  };
  if (write.target == copies.kishitu.path()) {
    return take_dictionary(copies.kishitu, copies.unwritten.kishitu);
  }
  if (write.target == copies.xkishitu.path()) {
    return take_dictionary(copies.xkishitu, copies.unwritten.xkishitu);
  }
  if (write.target == copies.elements.path) {
    copies.controlRangesChecked = false;
    return take_binary(copies.elements, copies.unwritten.elements);
  }
  if (write.target == copies.control.path) {
    copies.controlNewNumber.reset();
    copies.controlRangesChecked = false;
    return take_binary(copies.control, copies.unwritten.control);
  }
  return 0;
}

// What the copies hold that the files do not, as one unit; the copies count it as written.
SharedFileUnit TakeUnwrittenChanges(SharedCopies& copies) {
  SharedFileUnit unit;
  unit.description = copies.unwritten.description;
  auto add = [&](const std::optional<std::size_t>& from, const std::string& path,
                 const std::string& bytes) {
    if (from) unit.writes.push_back({path, *from, bytes.substr(*from)});
  };
  add(copies.unwritten.xkishitu, copies.xkishitu.path(), copies.xkishitu.bytes());
  add(copies.unwritten.kishitu, copies.kishitu.path(), copies.kishitu.bytes());
  add(copies.unwritten.elements, copies.elements.path, copies.elements.bytes);
  add(copies.unwritten.control, copies.control.path, copies.control.bytes);
  copies.unwritten = {};
  return unit;
}

bool HasUnwrittenChanges(const SharedCopies& copies) {
  const SharedCopies::Unwritten& unwritten = copies.unwritten;
  return unwritten.kishitu || unwritten.xkishitu || unwritten.elements || unwritten.control;
}

// Writes what the copies hold that the files do not, as one unit. While a unit taken before
// is not known to be written, the files are not known either: the copies are dropped instead,
// and what they held that was not written is lost with the data sets that made it, which have
// no "X1.txt" yet.
void WriteUnwrittenChanges(ConversionState& state) {
  if (!state.patterns.shared) return;
  if (state.patterns.unitInFlight) {
    state.patterns.shared.reset();
    return;
  }
  const SharedFileUnit unit = TakeUnwrittenChanges(*state.patterns.shared);
  if (unit.writes.empty()) return;
  try {
    CommitSharedFileUnit(state, unit);
  } catch (const ConversionError&) {
    state.patterns.shared.reset();
    throw;
  }
}

}  // namespace

SharedCopies& EnsureSharedCopies(ConversionState& state) {
  std::optional<SharedCopies>& shared = state.patterns.shared;
  if (shared) return *shared;
  RecoverSharedFiles(state);
  FileReader& fs = state.fs;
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
  // Changes collected and not yet written, or being written: the files differ from the copies
  // by design until then (and the run holds the pattern directory, so nobody else changes them).
  if (state.patterns.unitInFlight || HasUnwrittenChanges(*shared)) return;
  FileReader& fs = state.fs;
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
      existing(kJournalName)) {
    shared.reset();
  }
}

void ApplySharedFileUnit(ConversionState& state, const SharedFileUnit& unit) {
  SharedCopies& copies = EnsureSharedCopies(state);
  for (const SharedFileWrite& write : unit.writes) {
    const std::size_t size = TakeWrite(copies, write);
    if (state.registrationSink != nullptr) {
      state.registrationSink->SharedFileChanged(state.dataSetIndex, write.target,
                                                static_cast<std::int64_t>(size));
    }
  }
  std::string& description = copies.unwritten.description;
  if (!description.empty()) description += "; ";
  description += unit.description;
  if (!state.patterns.collecting) WriteUnwrittenChanges(state);
}

std::optional<SharedFileUnit> TakeCollectedChanges(ConversionState& state) {
  if (!state.patterns.shared || state.patterns.unitInFlight) return std::nullopt;
  SharedFileUnit unit = TakeUnwrittenChanges(*state.patterns.shared);
  if (unit.writes.empty()) return std::nullopt;
  state.patterns.unitInFlight = true;
  return unit;
}

void SettleCollectedChanges(ConversionState& state, bool written) {
  if (!state.patterns.unitInFlight) return;
  state.patterns.unitInFlight = false;
  // Not written: the files are as before the unit, as after it, or (a journal left) to be
  // recovered; the copies are read anew when next needed.
  if (!written) state.patterns.shared.reset();
}

SharedChangeCollection::SharedChangeCollection(ConversionState& state)
    : state_(state), collecting_(!state.patterns.collecting) {
  state_.patterns.collecting = true;
}

void SharedChangeCollection::Write() {
  if (!collecting_) return;
  collecting_ = false;
  state_.patterns.collecting = false;
  WriteUnwrittenChanges(state_);
}

void SharedChangeCollection::WriteAfterFailure() noexcept {
  if (!collecting_) return;
  collecting_ = false;
  state_.patterns.collecting = false;
  try {
    WriteUnwrittenChanges(state_);
  } catch (...) {
    // The copies are read anew (after recovery) if the run goes on.
    state_.patterns.shared.reset();
  }
}

SharedChangeCollection::~SharedChangeCollection() {
  // Left without Write or WriteAfterFailure: the collected changes are dropped with the copies,
  // which are read anew from the files when next needed.
  if (!collecting_) return;
  state_.patterns.collecting = false;
  state_.patterns.shared.reset();
}

}  // namespace v4
