#include "run/undo_recorder.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string_view>

#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
#include "io/path_form.hpp"
#include "io/process.hpp"
#include "pattern/recovery.hpp"

namespace v4 {
namespace {

constexpr std::string_view kRecordHeader = "v4convert run";
constexpr std::string_view kCopyHeader = "v4convert copy";

// A path or root on one line of the record: "\" doubled, a line end or tab told by "\n" and
// "\t".
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::optional<std::int64_t> Number(std::string_view text) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

std::string ReadAll(FileSystem& fs, const std::string& path) {
  std::unique_ptr<InputFile> file = fs.OpenRead(path);
  return ReadRest(*file);
}

[[noreturn]] void ThrowDamaged(const std::string& path) {
  ThrowDataError(Tr("\"{1}\" is no record of a run that can be taken back", {path}));
}

// The run id: the time in UTC to the millisecond, and the process, so that ids sort by time.
std::string NewRunId(std::chrono::system_clock::time_point now, std::string* time_text) {
  using namespace std::chrono;
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss clock(floor<milliseconds>(now - day));
  std::array<char, 64> id{};
  std::snprintf(id.data(), id.size(), "%04d%02u%02uT%02d%02d%02d.%03dZ-%ld",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()),
                static_cast<int>(clock.subseconds().count()), ProcessId());
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02u %02d:%02d:%02d UTC",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  *time_text = text.data();
  return id.data();
}

// Writes `bytes` to `path` through a temporary beside it, durable once this returns.
void WriteDurably(FileSystem& fs, const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".TMP";
  {
    std::unique_ptr<OutputFile> out = fs.OpenWrite(temporary, WriteMode::kTruncate);
    out->Write(bytes);
    out->Sync();
    out->Close();
  }
  fs.Rename(temporary, path);
  fs.SyncDirectory(SplitPath(path).directory);
}

}  // namespace

namespace {

// The record's first lines, up to its "pattern" line, or the whole record when it is cut short
// before; a record's beginning is written in one piece before the run's first change.
std::string RecordBeginning(FileSystem& fs, const std::string& path) {
  std::unique_ptr<InputFile> file = fs.OpenRead(path);
  std::string bytes;
  std::array<char, 4096> chunk;
  while (std::size_t n = file->Read(chunk.data(), chunk.size())) {
    bytes.append(chunk.data(), n);
    if (bytes.find("\npattern\t") != std::string::npos &&
        bytes.find('\n', bytes.find("\npattern\t") + 1) != std::string::npos) {
      break;
    }
  }
  return bytes;
}

}  // namespace

KeptRunRecord ReadRunRecord(FileSystem& fs, const std::string& folder, bool beginning_only) {
  const std::string path = folder + kRunRecordFileName;
  const std::string bytes = beginning_only ? RecordBeginning(fs, path) : ReadAll(fs, path);
  KeptRunRecord record;
  std::size_t start = 0;
  bool first = true;
  std::unordered_map<std::size_t, std::size_t> by_number;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) break;  // cut short: its change was never made
    const std::string_view line(bytes.data() + start, end - start);
    start = end + 1;
    if (first) {
      if (line != kRecordHeader) ThrowDamaged(path);
      first = false;
      continue;
    }
    const std::vector<std::string_view> f = Fields(line);
    if (f[0] == "id" && f.size() == 2) {
      record.id = std::string(f[1]);
    } else if (f[0] == "time" && f.size() == 2) {
      record.time = std::string(f[1]);
    } else if (f[0] == "root" && f.size() == 2) {
      record.root = Unescaped(f[1]);
    } else if (f[0] == "pattern" && f.size() == 2) {
      record.patternFolder = Unescaped(f[1]);
      if (beginning_only) break;
    } else if (f[0] == "file" && f.size() == 4 && Number(f[1])) {
      KeptFile file;
      file.number = static_cast<std::size_t>(*Number(f[1]));
      file.existed = f[2] == "copy";
      file.path = Unescaped(f[3]);
      by_number[file.number] = record.files.size();
      record.files.push_back(std::move(file));
    } else if (f[0] == "after" && f.size() >= 3 && Number(f[1]) &&
               by_number.count(static_cast<std::size_t>(*Number(f[1]))) != 0) {
      KeptFile& file = record.files[by_number[static_cast<std::size_t>(*Number(f[1]))]];
      if (f[2] == "absent") {
        file.afterKnown = true;
        file.afterExists = false;
      } else if (f.size() == 4 && Number(f[2])) {
        file.afterKnown = true;
        file.afterExists = true;
        file.afterSize = *Number(f[2]);
        file.afterHash = std::string(f[3]);
      }
    } else if (f[0] == "end") {
      record.complete = true;
    } else {
      ThrowDamaged(path);
    }
  }
  if (first || record.id.empty() || record.patternFolder.empty()) {
    throw RecordWithoutRun(Tr("\"{1}\" is no record of a run that can be taken back", {path}));
  }
  return record;
}

namespace {

constexpr std::uint64_t kHashStart = 14695981039346656037ull;

std::uint64_t HashOn(std::uint64_t hash, std::string_view bytes) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string HashText(std::uint64_t hash) {
  std::array<char, 17> text{};
  std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(hash));
  return text.data();
}

}  // namespace

std::string ContentHash(std::string_view bytes) { return HashText(HashOn(kHashStart, bytes)); }

std::string FileContentHash(FileSystem& fs, const std::string& path) {
  std::unique_ptr<InputFile> file = fs.OpenRead(path);
  std::uint64_t hash = kHashStart;
  std::array<char, 65536> chunk;
  while (std::size_t n = file->Read(chunk.data(), chunk.size())) {
    hash = HashOn(hash, std::string_view(chunk.data(), n));
  }
  return HashText(hash);
}

KeptCopy ReadKeptCopy(FileSystem& fs, const std::string& path) {
  std::string bytes = ReadAll(fs, path);
  const std::size_t end = bytes.find('\n');
  if (end == std::string::npos) ThrowDamaged(path);
  const std::vector<std::string_view> f = Fields(std::string_view(bytes).substr(0, end));
  if (f.size() != 4 || f[0] != kCopyHeader || !Number(f[1]) || !Number(f[2])) ThrowDamaged(path);
  KeptCopy copy;
  copy.from = *Number(f[1]);
  copy.size = *Number(f[2]);
  copy.headHash = std::string(f[3]);
  copy.bytes = bytes.substr(end + 1);
  if (copy.from + static_cast<std::int64_t>(copy.bytes.size()) != copy.size) ThrowDamaged(path);
  return copy;
}

unsigned ReadKeptRunsSetting(FileSystem& fs, const std::string& settings_dir) {
  const std::optional<std::string> existing =
      FindFile(fs, JoinPath(settings_dir, kUndoSettingsFileName));
  if (!existing) return kDefaultKeptRuns;
  const std::string bytes = ReadAll(fs, *existing);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view kKey = "keep-runs=";
    if (line.substr(0, kKey.size()) == kKey) {
      if (std::optional<std::int64_t> n = Number(line.substr(kKey.size()))) {
        return static_cast<unsigned>(std::clamp<std::int64_t>(*n, 1, 1000));
      }
    }
  }
  return kDefaultKeptRuns;
}

std::string WriteKeptRunsSetting(FileSystem& fs, const std::string& settings_dir, unsigned runs) {
  const std::string path = JoinPath(settings_dir, kUndoSettingsFileName);
  if (!fs.IsDirectory(settings_dir)) fs.CreateDirectories(settings_dir);
  WriteDurably(fs, path, "[undo]\nkeep-runs=" + std::to_string(runs) + "\n");
  return path;
}

std::string KeptRunFolder(const std::string& pattern_folder, const std::string& id) {
  return JoinPath(JoinPath(pattern_folder, kUndoFolderName), id) + kPathSeparator;
}

bool IsTakenBack(FileSystem& fs, const std::string& folder) {
  const std::string path = folder + kUndoProgressFileName;
  if (!fs.FileSize(path)) return false;
  const std::string bytes = ReadAll(fs, path);
  return bytes.find("\nundone\n") != std::string::npos;
}

namespace {

// A folder holds a run to take back while its record can be read and no undo of it went to its
// end. A record that cannot be read was cut short before the run's first change, which comes
// only after the record's beginning is durable: there is nothing to take back.
bool HoldsRunToTakeBack(FileSystem& fs, const std::string& folder) {
  if (!fs.FileSize(folder + kRunRecordFileName)) return false;
  try {
    ReadRunRecord(fs, folder, true);
  } catch (const RecordWithoutRun&) {
    return false;
  }
  return !IsTakenBack(fs, folder);
}

}  // namespace

std::vector<std::string> KeptRunIds(FileSystem& fs, const std::string& pattern_folder) {
  std::vector<std::string> ids;
  const std::string runs = JoinPath(pattern_folder, kUndoFolderName);
  for (const DirectoryEntry& entry : fs.List(runs)) {
    if (entry.kind != EntryKind::kDirectory) continue;
    if (HoldsRunToTakeBack(fs, KeptRunFolder(pattern_folder, entry.name))) {
      ids.push_back(entry.name);
    }
  }
  // List gives byte order, which is the order of the ids' times.
  return ids;
}

void RemoveKeptRun(FileSystem& fs, const std::string& folder) {
  // The record goes first: a removal cut short leaves a folder that is no kept run any more,
  // which the next pruning removes.
  fs.Remove(folder + kRunRecordFileName);
  fs.SyncDirectory(folder);
  for (const DirectoryEntry& entry : fs.List(folder)) {
    if (entry.kind == EntryKind::kFile) fs.Remove(folder + entry.name);
  }
  fs.RemoveFolder(folder);
}

void PruneKeptRuns(FileSystem& fs, const std::string& pattern_folder, unsigned keep) {
  const std::string runs = JoinPath(pattern_folder, kUndoFolderName);
  std::vector<std::string> kept;
  for (const DirectoryEntry& entry : fs.List(runs)) {
    if (entry.kind != EntryKind::kDirectory) continue;
    const std::string folder = KeptRunFolder(pattern_folder, entry.name);
    if (!HoldsRunToTakeBack(fs, folder)) {
      RemoveKeptRun(fs, folder);
    } else {
      kept.push_back(folder);
    }
  }
  if (kept.size() <= keep) return;
  for (std::size_t i = 0; i + keep < kept.size(); ++i) RemoveKeptRun(fs, kept[i]);
  fs.SyncDirectory(runs);
}

UndoRecorder::~UndoRecorder() {
  std::vector<std::string> ignored;
  RunEnds(ignored);
}

std::string UndoRecorder::runId() const {
  std::lock_guard lock(mutex_);
  return id_;
}

UndoRecorder::Shard& UndoRecorder::ShardOfFolder(std::string_view directory) const {
  return shards_[std::hash<std::string_view>{}(directory) % kShards];
}

UndoRecorder::Shard& UndoRecorder::ShardOf(const std::string& key) const {
  return ShardOfFolder(SplitPath(key).directory);
}

std::optional<bool> UndoRecorder::CreatedByRun(const std::string& path) const {
  const std::string key = NativePath(path);
  Shard& shard = ShardOf(key);
  std::lock_guard lock(shard.mutex);
  auto found = shard.seen.find(key);
  if (found == shard.seen.end()) return std::nullopt;
  return !found->second.existed;
}

void UndoRecorder::RunBegins(const std::string& pattern_folder, const std::string& settings_dir,
                             const std::string& root) {
  std::lock_guard lock(mutex_);
  EndLocked();
  for (Shard& shard : shards_) {
    std::lock_guard shard_lock(shard.mutex);
    shard.seen.clear();
    shard.byFolder.clear();
    shard.listed.clear();
  }
  {
    std::lock_guard number(numberMutex_);
    lastNumber_ = 0;
  }
  keep_ = kDefaultKeptRuns;
  try {
    keep_ = ReadKeptRunsSetting(inner(), settings_dir);
  } catch (const ConversionError&) {
    // A setting that cannot be read keeps the usual number.
  }
  patternFolder_ = NativePath(AbsolutePath(pattern_folder));
  root_ = NativePath(AbsolutePath(root));
  const std::string runs = JoinPath(patternFolder_, kUndoFolderName);
  std::string time_text;
  const std::string base = NewRunId(std::chrono::system_clock::now(), &time_text);
  id_ = base;
  for (int n = 2; inner().IsDirectory(JoinPath(runs, id_)); ++n) {
    id_ = base + "-" + std::to_string(n);
  }
  folder_ = JoinPath(runs, id_) + kPathSeparator;
  inner().CreateDirectories(folder_);
  // The record and the folders that hold it are durable before the first change.
  {
    std::lock_guard record(recordMutex_);
    pendingAfter_.clear();
    record_ = inner().OpenWrite(folder_ + kRunRecordFileName, WriteMode::kTruncate);
    record_->Write(std::string(kRecordHeader) + "\nid\t" + id_ + "\ntime\t" + time_text +
                   "\nroot\t" + Escaped(root_) + "\npattern\t" + Escaped(patternFolder_) + "\n");
    record_->Sync();
  }
  inner().SyncDirectory(folder_);
  inner().SyncDirectory(runs);
  inner().SyncDirectory(patternFolder_);
  active_ = true;
}

void UndoRecorder::Note(const std::string& line, bool durable) {
  std::lock_guard record(recordMutex_);
  NoteLocked(line, durable);
}

void UndoRecorder::NoteLocked(const std::string& line, bool durable) {
  if (!pendingAfter_.empty()) {
    record_->Write(pendingAfter_ + line);
    pendingAfter_.clear();
  } else {
    record_->Write(line);
  }
  if (durable) record_->Sync();
}

void UndoRecorder::WriteCopy(Seen& seen, const std::string& path, std::int64_t from) {
  // The bytes before the copy's first one are still those from before the run: no change so
  // far reached them.
  std::string bytes;
  {
    std::unique_ptr<InputFile> file = inner().OpenRead(path);
    bytes = ReadRest(*file);
  }
  std::string kept;
  if (seen.copiedFrom < seen.size) {
    kept = ReadKeptCopy(inner(), folder_ + std::to_string(seen.number) + ".OLD").bytes;
  }
  const std::int64_t upto = std::min<std::int64_t>(seen.copiedFrom, seen.size);
  const std::uint64_t head =
      HashOn(kHashStart, std::string_view(bytes).substr(0, static_cast<std::size_t>(from)));
  std::string copy = std::string(kCopyHeader) + "\t" + std::to_string(from) + "\t" +
                     std::to_string(seen.size) + "\t" + HashText(head) + "\n";
  copy.append(bytes, static_cast<std::size_t>(from), static_cast<std::size_t>(upto - from));
  copy += kept;
  WriteDurably(inner(), folder_ + std::to_string(seen.number) + ".OLD", copy);
  seen.copiedFrom = from;
  seen.headState = head;
}

namespace {

// A name that only its own spelling, letter case aside, can stand for: plain ASCII, and no "~"
// that a short form of another name might have.
bool SpelledPlainly(std::string_view name) {
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '~'; });
}

}  // namespace

bool UndoRecorder::MayExist(const std::string& key) {
  const PathParts parts = SplitPath(key);
  if (!SpelledPlainly(parts.name)) return true;
  Shard& shard = ShardOfFolder(parts.directory);
  std::shared_ptr<const FolderNames> names;
  {
    std::lock_guard lock(shard.mutex);
    auto found = shard.listed.find(parts.directory);
    if (found != shard.listed.end()) {
      names = found->second;
      if (names == nullptr) return true;
    }
  }
  if (names == nullptr) {
    std::shared_ptr<FolderNames> listing;
    try {
      listing = std::make_shared<FolderNames>();
      for (const DirectoryEntry& entry : inner().List(parts.directory)) {
        if (!SpelledPlainly(entry.name)) listing->anyName = true;
        listing->folded.push_back(FoldedAsciiCase(entry.name));
      }
      std::sort(listing->folded.begin(), listing->folded.end());
    } catch (const ConversionError&) {
      listing.reset();
    }
    std::lock_guard lock(shard.mutex);
    // A listing taken at once by another thread is as good.
    auto [found, inserted] = shard.listed.try_emplace(parts.directory, std::move(listing));
    names = found->second;
    if (names == nullptr) return true;
  }
  return names->anyName || std::binary_search(names->folded.begin(), names->folded.end(),
                                              FoldedAsciiCase(parts.name));
}

UndoRecorder::Seen* UndoRecorder::BeforeChange(const std::string& path, std::int64_t from) {
  if (!active_) return nullptr;
  const std::string key = NativePath(path);
  const std::string directory = SplitPath(key).directory;
  Shard& shard = ShardOfFolder(directory);
  // The file is looked at outside the lock, so that the workers' first changes of their own
  // files do not wait for each other; each file is changed by one thread at a time.
  {
    std::lock_guard lock(shard.mutex);
    auto found = shard.seen.find(key);
    if (found != shard.seen.end()) {
      Seen& seen = found->second;
      if (seen.existed && from >= 0 && from < seen.copiedFrom) WriteCopy(seen, path, from);
      return &seen;
    }
  }
  // Most files the run changes are ones it creates: the folder's listing tells that they are
  // not there without a look at each.
  const std::optional<std::int64_t> size =
      MayExist(key) ? inner().FileSize(path) : std::optional<std::int64_t>();
  // The file's name as its line in the record gives it, made before the lock is taken.
  const std::string named = Escaped(NativePath(AbsolutePath(key))) + "\n";
  std::unique_lock lock(shard.mutex);
  if (!active_) return nullptr;
  auto [found, inserted] = shard.seen.try_emplace(key);
  Seen& seen = found->second;
  if (!inserted) {
    if (seen.existed && from >= 0 && from < seen.copiedFrom) WriteCopy(seen, path, from);
    return &seen;
  }
  if (!size) {
    // A file the run creates needs no copy, and its line may wait for the next durable one:
    // it is written outside the lock, so that the workers' new files do not wait for each
    // other's lines. The entry is this thread's until the change is made.
    {
      std::lock_guard number(numberMutex_);
      seen.number = ++lastNumber_;
    }
    shard.byFolder[directory].push_back(key);
    lock.unlock();
    try {
      const std::string line = "file\t" + std::to_string(seen.number) + "\tabsent\t" + named;
      std::lock_guard record(recordMutex_);
      NoteLocked(line, false);
    } catch (...) {
      // Not noted: the change is not made either, and a later one finds the file anew.
      lock.lock();
      std::vector<std::string>& keys = shard.byFolder[directory];
      keys.erase(std::find(keys.begin(), keys.end(), key));
      shard.seen.erase(key);
      throw;
    }
    return &seen;
  }
  // A file that was there: its number is taken at once, and its copy and its line are made
  // without the number's lock, so that the workers' new files do not wait for a copy of a long
  // shared file.
  {
    std::lock_guard number(numberMutex_);
    seen.number = ++lastNumber_;
  }
  try {
    seen.existed = size.has_value();
    seen.size = size.value_or(0);
    seen.copiedFrom = seen.size;
    if (seen.existed) {
      WriteCopy(seen, path, from < 0 ? seen.size : std::min<std::int64_t>(from, seen.size));
    }
    Note("file\t" + std::to_string(seen.number) + "\tcopy\t" + named, true);
  } catch (...) {
    // Not noted: the change is not made either, and a later one finds the file anew. Its
    // number goes to the next file unless one took a number since.
    {
      std::lock_guard number(numberMutex_);
      if (lastNumber_ == seen.number) --lastNumber_;
    }
    shard.seen.erase(found);
    throw;
  }
  shard.byFolder[directory].push_back(key);
  return &seen;
}

// Passes the bytes on and hashes them as they go, so that what the run left of a file it
// wrote whole is known without reading it back.
class UndoRecorder::HashingOutputFile final : public OutputFile {
 public:
  // `hash` and `size` are those of the bytes before the first written one.
  HashingOutputFile(UndoRecorder& undo, std::string key, std::uint64_t change,
                    std::unique_ptr<OutputFile> file, std::uint64_t hash, std::int64_t size)
      : undo_(undo),
        key_(std::move(key)),
        change_(change),
        file_(std::move(file)),
        hash_(hash),
        size_(size) {}

  void Write(std::string_view bytes) override {
    file_->Write(bytes);
    hash_ = HashOn(hash_, bytes);
    size_ += static_cast<std::int64_t>(bytes.size());
  }
  void Sync() override { file_->Sync(); }
  void BeginWriting() override { file_->BeginWriting(); }
  void Close() override {
    file_->Close();
    undo_.WrittenWhole(key_, change_, size_, hash_);
  }

 private:
  UndoRecorder& undo_;
  std::string key_;
  std::uint64_t change_;
  std::unique_ptr<OutputFile> file_;
  std::uint64_t hash_ = kHashStart;
  std::int64_t size_ = 0;
};

void UndoRecorder::WrittenWhole(const std::string& key, std::uint64_t change, std::int64_t size,
                                std::uint64_t hash) {
  Shard& shard = ShardOf(key);
  std::lock_guard lock(shard.mutex);
  auto found = shard.seen.find(key);
  if (!active_ || found == shard.seen.end() || found->second.changes != change) return;
  found->second.after = After{true, true, size, hash};
}

std::optional<std::pair<std::uint64_t, std::int64_t>> UndoRecorder::KnownHead(const Seen& seen,
                                                                              std::int64_t kept) {
  if (kept < 0) return std::nullopt;
  // Nothing kept...
  if (kept == 0) return std::make_pair(kHashStart, std::int64_t{0});
  // ...or what the run's last change of it wrote whole...
  if (seen.after.known) {
    if (seen.after.exists && seen.after.size == kept) {
      return std::make_pair(seen.after.hash, seen.after.size);
    }
    return std::nullopt;
  }
  // ...or, not changed yet, its bytes before the copy as they were.
  if (seen.changes == 0 && seen.existed && seen.copiedFrom == kept) {
    return std::make_pair(seen.headState, kept);
  }
  return std::nullopt;
}

std::unique_ptr<OutputFile> UndoRecorder::Opened(Seen& seen, const std::string& path,
                                                 std::unique_ptr<OutputFile> file,
                                                 std::int64_t kept) {
  std::string key = NativePath(path);
  std::lock_guard lock(ShardOf(key).mutex);
  const std::optional<std::pair<std::uint64_t, std::int64_t>> head = KnownHead(seen, kept);
  const std::uint64_t change = ++seen.changes;
  seen.after = After{};
  // Without a known head the file is read back at the end.
  if (!head) return file;
  return std::make_unique<HashingOutputFile>(*this, std::move(key), change, std::move(file),
                                             head->first, head->second);
}

std::unique_ptr<OutputFile> UndoRecorder::OpenWrite(const std::string& path, WriteMode mode) {
  // An append alters no byte that is there.
  const bool append = mode == WriteMode::kAppend;
  Seen* seen = BeforeChange(path, append ? -1 : 0);
  std::unique_ptr<OutputFile> file = inner().OpenWrite(path, mode);
  if (seen == nullptr) return file;
  std::int64_t kept = 0;
  if (append) {
    // Where the file ends: told by the run's last change, or as it was before the run; unknown
    // after a change that told nothing.
    std::lock_guard lock(ShardOf(NativePath(path)).mutex);
    kept = seen->after.known    ? (seen->after.exists ? seen->after.size : 0)
           : seen->changes == 0 ? seen->size
                                : -1;
  }
  return Opened(*seen, path, std::move(file), kept);
}

std::unique_ptr<OutputFile> UndoRecorder::OpenWriteKeeping(const std::string& path,
                                                           std::int64_t keep) {
  Seen* seen = BeforeChange(path, keep);
  std::unique_ptr<OutputFile> file = inner().OpenWriteKeeping(path, keep);
  if (seen == nullptr) return file;
  return Opened(*seen, path, std::move(file), keep);
}

void UndoRecorder::Rename(const std::string& from, const std::string& to) {
  Seen* target = BeforeChange(to, 0);
  Seen* source = BeforeChange(from, 0);
  // From the moment a unit's journal has its name the unit counts as made, and recovery (the
  // next run's, or an undo's) writes every file it names: each is copied before that.
  const PathParts parts = SplitPath(to);
  if (EqualsIgnoringAsciiCase(parts.name, kJournalName)) {
    std::string bytes;
    {
      std::unique_ptr<InputFile> file = inner().OpenRead(from);
      bytes = ReadRest(*file);
    }
    for (const auto& [name, head] : JournalTargets(from, bytes)) {
      BeforeChange(WritePath(inner(), JoinPath(parts.directory, name)), head);
    }
  }
  std::mutex& target_mutex = ShardOf(NativePath(to)).mutex;
  if (target != nullptr) {
    std::lock_guard lock(target_mutex);
    ++target->changes;
    target->after = After{};
  }
  inner().Rename(from, to);
  if (target == nullptr || source == nullptr) return;
  std::mutex& source_mutex = ShardOf(NativePath(from)).mutex;
  std::unique_lock target_lock(target_mutex, std::defer_lock);
  std::unique_lock source_lock(source_mutex, std::defer_lock);
  if (&target_mutex == &source_mutex) {
    target_lock.lock();
  } else {
    std::lock(target_lock, source_lock);
  }
  // What was written under the old name is now under the new one, and nothing under the old.
  if (target != source) {
    target->after = source->after;
    ++source->changes;
    source->after = After{true, false, 0, 0};
  }
}

void UndoRecorder::Remove(const std::string& path) {
  Seen* seen = BeforeChange(path, 0);
  std::mutex& mutex = ShardOf(NativePath(path)).mutex;
  if (seen != nullptr) {
    std::lock_guard lock(mutex);
    ++seen->changes;
    seen->after = After{};
  }
  inner().Remove(path);
  if (seen != nullptr) {
    std::lock_guard lock(mutex);
    seen->after = After{true, false, 0, 0};
  }
}

void UndoRecorder::SyncFileSystemOf(const std::string& path) {
  {
    std::lock_guard record(recordMutex_);
    if (active_ && record_ != nullptr) record_->Sync();
  }
  inner().SyncFileSystemOf(path);
}

void UndoRecorder::RunEnds(std::vector<std::string>& warnings) {
  std::lock_guard lock(mutex_);
  if (!active_) return;
  try {
    EndLocked();
  } catch (const ConversionError& failure) {
    warnings.push_back(Tr("the record to take this run back (\"{1}\") could not be finished: {2}",
                          {folder_, failure.what()}));
  }
}

std::string UndoRecorder::AfterLine(const std::string& key, const Seen& seen) {
  std::string line = "after\t" + std::to_string(seen.number) + "\t";
  if (seen.after.known) {
    // Told by the run's own changes: nothing is read back.
    line += seen.after.exists ? std::to_string(seen.after.size) + "\t" + HashText(seen.after.hash)
                              : "absent";
  } else {
    const std::optional<std::int64_t> size = inner().FileSize(key);
    line += size ? std::to_string(*size) + "\t" + FileContentHash(inner(), key) : "absent";
  }
  return line + "\n";
}

void UndoRecorder::DataSetDone(const std::string& folder) {
  if (!active_) return;
  std::string directory = NativePath(folder);
  while (directory.size() > 1 && IsPathSeparator(directory.back())) directory.pop_back();
  Shard& shard = ShardOfFolder(directory);
  std::lock_guard lock(shard.mutex);
  shard.listed.erase(directory);
  auto found = shard.byFolder.find(directory);
  if (found == shard.byFolder.end()) return;
  try {
    for (const std::string& key : found->second) {
      auto entry = shard.seen.find(key);
      if (entry == shard.seen.end()) continue;
      const std::string line = AfterLine(key, entry->second);
      std::lock_guard record(recordMutex_);
      pendingAfter_ += line;
      shard.seen.erase(entry);
    }
  } catch (const ConversionError&) {
    // Left to the run's end, which tells of it.
    return;
  }
  shard.byFolder.erase(found);
}

void UndoRecorder::CloseRecord() {
  std::lock_guard record(recordMutex_);
  std::unique_ptr<OutputFile> file = std::move(record_);
  file->Close();
}

void UndoRecorder::EndLocked() {
  if (!active_) return;
  active_ = false;
  // Every shard is locked while its files are set down, in the order of the shards.
  std::vector<std::unique_lock<std::mutex>> shard_locks;
  shard_locks.reserve(kShards);
  for (Shard& shard : shards_) shard_locks.emplace_back(shard.mutex);
  bool changed_nothing = false;
  {
    std::lock_guard number(numberMutex_);
    changed_nothing = lastNumber_ == 0;
  }
  if (changed_nothing) {
    // A run that changed nothing has nothing to take back and is not kept.
    CloseRecord();
    RemoveKeptRun(inner(), folder_);
    inner().SyncDirectory(JoinPath(patternFolder_, kUndoFolderName));
    id_.clear();
    return;
  }
  // In the order the run first changed them.
  std::vector<std::pair<const std::string*, const Seen*>> files;
  for (const Shard& shard : shards_) {
    for (const auto& [key, seen] : shard.seen) files.emplace_back(&key, &seen);
  }
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.second->number < b.second->number; });
  std::string lines;
  for (const auto& [key, seen] : files) lines += AfterLine(*key, *seen);
  lines += "end\n";
  Note(lines, true);
  for (Shard& shard : shards_) {
    shard.byFolder.clear();
    shard.listed.clear();
  }
  CloseRecord();
  inner().SyncDirectory(folder_);
  PruneKeptRuns(inner(), patternFolder_, keep_);
}

}  // namespace v4
