/*
 * Gives parsed file contents out of a map, reading a file only when no entry matches its present
 * stamp. Content turns a layout into a kind text and goes through Kept to HeldContent, which looks
 * up, reads and stores. The mutex guards the map and the round counter, and is released around
 * stamp and read calls.
 */
#include "state/reference_files.hpp"

#include <optional>

namespace v4 {

// The NULs keep the parts apart, so the prefix for "a.txt" does not match a key for "a.txt2".
std::string ReferenceFiles::Key(const std::string& existing, const std::type_info& type,
                                std::string_view kind) {
  std::string key = existing;
  key += '\0';
  key += type.name();
  key += '\0';
  key += kind;
  return key;
}

std::shared_ptr<const void> ReferenceFiles::HeldContent(
    FileReader& fs, const std::string& existing, const std::string& key,
    const std::function<std::shared_ptr<const void>()>& read) {
  {
    std::lock_guard lock(mutex_);
    auto held = entries_.find(key);
    // Entries stored before the first NextRound carry round 0, so without the zero test they would
    // pass as already compared.
    if (held != entries_.end() && round_ != 0 && held->second.checkedIn == round_) {
      return held->second.content;
    }
  }
  const std::optional<FileStamp> stamp = fs.StampOf(existing);
  if (!stamp) return read();
  {
    std::lock_guard lock(mutex_);
    // Looked up afresh, because the lock was released meanwhile and Forget may have erased the
    // entry.
    auto held = entries_.find(key);
    if (held != entries_.end() && held->second.stamp == *stamp) {
      held->second.checkedIn = round_;
      return held->second.content;
    }
  }
  std::shared_ptr<const void> content = read();
  // A file that changed while it was read may hold what was read and no longer be that file.
  if (fs.StampOf(existing) == stamp) {
    std::lock_guard lock(mutex_);
    // Two threads that miss together both read; the later store replaces the earlier, whose
    // content lives on with its holders.
    entries_.insert_or_assign(key, Entry{*stamp, content, round_});
  }
  return content;
}

void ReferenceFiles::NextRound() {
  std::lock_guard lock(mutex_);
  ++round_;
}

std::shared_ptr<const CodeListContent> ReferenceFiles::Content(FileReader& fs,
                                                               const std::string& existing,
                                                               const CodeListLayout& layout) {
  // Every layout field goes in, so one file read under two layouts gets two entries.
  std::string kind =
      "code list " + std::to_string(layout.fields) + " " + std::to_string(layout.nameField) + " " +
      std::to_string(static_cast<int>(layout.code)) + " " +
      std::to_string(layout.zeroIsACode ? 1 : 0) + " " + std::to_string(layout.maxRecords);
  return Kept<CodeListContent>(fs, existing, kind,
                               [&] { return ReadCodeList(fs, existing, layout); });
}

void ReferenceFiles::Forget(const std::string& existing) {
  const std::string prefix = existing + '\0';
  std::lock_guard lock(mutex_);
  auto entry = entries_.lower_bound(prefix);
  while (entry != entries_.end() && entry->first.starts_with(prefix)) entry = entries_.erase(entry);
}

}  // namespace v4
