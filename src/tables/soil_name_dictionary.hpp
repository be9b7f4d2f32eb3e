#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v4 {

// One record of a soil-name dictionary as the record reader reads it: fields 1 to 6
// (element 0 is not used).
struct SoilNameRecord {
  std::array<std::u16string, 7> fields;
};

// The in-memory copy of "KISHITU.TXT" or "XKISHITU.TXT" of the new pattern directory: its
// bytes, where each record begins, and an index from the hash of a name to the first record
// that has it. A record is read from the bytes, exactly as from the file, only when a lookup
// finds it, so the copy takes little more memory than the file. Every lookup gives what
// reading the file anew would give.
class SoilNameDictionary {
 public:
  // `path` is where the file is (or goes); `bytes` its content, empty when it is absent.
  void Adopt(std::string path, std::string bytes);
  // Takes the file's new content, its first `keep` bytes (at most its size) followed by `tail`
  // (which must not lie in bytes()), as after an append, an insertion or a removal: the records
  // that the unchanged beginning of the content decides are kept, and so are those that begin
  // in the unchanged end, when the records read anew between them end where one of those
  // begins; the rest are read anew. Gives the length of that unchanged beginning.
  std::size_t Update(std::size_t keep, std::string_view tail);

  const std::string& path() const { return path_; }
  const std::string& bytes() const { return bytes_; }
  std::size_t RecordCount() const { return starts_.size(); }
  // Where the last record begins (0 when there is none): the reader reads it from there exactly
  // as from the beginning of the file.
  std::size_t LastRecordStart() const { return starts_.empty() ? 0 : starts_.back(); }
  // Record `index` (from 0) in file order.
  SoilNameRecord RecordAt(std::size_t index) const;

  // The first record, in file order, whose field 2 is exactly `name`. Of the records whose
  // field 2 occurs in the name the longest wins, the first of equal length; the winner equals
  // the name exactly when some record does, and then it is the first such record.
  std::optional<SoilNameRecord> FindExact(std::u16string_view name) const;

 private:
  // Half a slot's size is its record number, half the low bits of its name's hash (those the
  // slot is found by and more), so the index of a long dictionary takes little beside its bytes.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t record = kNone;
  };
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
  // Reading a record and finding its slot costs about as much as passing this many slots.
  static constexpr std::size_t kSlotsPerMovedRecord = 64;

  // The bytes from which record `index` reads exactly as it reads in the whole file.
  std::string_view RecordBytes(std::size_t index) const;
  // Reads the records from byte `start` (where a record begins) to the end.
  void ReadFrom(std::size_t start);
  // Makes record `index`, with field 2 `name`, the first of its name unless an earlier one is.
  void Index(std::size_t index, const std::u16string& name);
  // Takes record `index`, with field 2 `name`, out of the index when it is the first of its name.
  void Unindex(std::size_t index, const std::u16string& name);
  // Gives the moved records, numbered `moved` to `old_count` (exclusive) before a change, the
  // numbers `renumber` further on that they have after it.
  void Renumber(std::size_t moved, std::size_t old_count, std::ptrdiff_t renumber);
  // The index made anew from every record.
  void RebuildIndex();
  void Grow();
  // Room in the index for `names` names without growing.
  void Reserve(std::size_t names);

  std::string path_;
  std::string bytes_;
  // Where record k begins in bytes_.
  std::vector<std::size_t> starts_;
  // Open addressing by the hash of field 2: one slot per name, naming its first record.
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// The room a copy of `size` bytes is given beyond them to grow into: a long dictionary gains a
// line per soil name registered, a small fraction of its size in a run.
inline std::size_t RoomToGrow(std::size_t size) { return size / 32 + 16 * 1024; }

// The records of six fields that the record reader reads from `bytes`, as from a file.
std::vector<SoilNameRecord> ReadSixFieldRecords(std::string_view bytes);

}  // namespace v4
