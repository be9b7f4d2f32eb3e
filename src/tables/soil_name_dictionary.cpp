#include "tables/soil_name_dictionary.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "io/record_reader.hpp"

namespace v4 {
namespace {

// A byte the reader's end test does not pass over (see RecordReader::AtEnd).
bool IsTextByte(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\x1A'; }

std::uint32_t NameHash(std::u16string_view name) {
  return static_cast<std::uint32_t>(std::hash<std::u16string_view>{}(name));
}

}  // namespace

std::vector<SoilNameRecord> ReadSixFieldRecords(std::string_view bytes) {
  RecordReader reader = RecordReader::OverBorrowedBytes(bytes);
  std::vector<SoilNameRecord> records;
  SoilNameRecord record;
  while (reader.ReadRecord(6, record.fields.data())) records.push_back(record);
  return records;
}

void SoilNameDictionary::Adopt(std::string path, std::string bytes) {
  path_ = std::move(path);
  bytes_ = std::move(bytes);
  starts_.clear();
  slots_.clear();
  used_ = 0;
  // About one record per line: the starts and the index are made once at their size, not
  // grown (and copied) on the way.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.end(), '\n')) + 1;
  starts_.reserve(lines);
  Reserve(lines);
  ReadFrom(0);
}

std::size_t SoilNameDictionary::Update(std::size_t keep, std::string_view tail) {
  keep = std::min(keep, bytes_.size());
  const std::string_view old_tail = std::string_view(bytes_).substr(keep);
  const std::size_t common =
      keep + static_cast<std::size_t>(
                 std::mismatch(old_tail.begin(), old_tail.end(), tail.begin(), tail.end()).first -
                 old_tail.begin());
  const std::size_t old_size = bytes_.size();
  const std::size_t new_size = keep + tail.size();
  if (common == old_size && common == new_size) return common;
  // A record stays when all it reads lies before the first changed byte; the last one reads on
  // to the end, so it is always read anew. Record k-1 reads on to the first text byte of record
  // k, so only records that begin before that byte can be kept.
  std::size_t kept_records = 0;
  const std::size_t beginning_before = static_cast<std::size_t>(
      std::lower_bound(starts_.begin(), starts_.end(), common) - starts_.begin());
  for (std::size_t k = std::min(beginning_before, starts_.size()); k-- > 1;) {
    std::size_t next_text = starts_[k];
    while (next_text < old_size && !IsTextByte(bytes_[next_text])) ++next_text;
    if (next_text < common) {
      kept_records = k;
      break;
    }
  }
  const std::size_t start = kept_records < starts_.size() ? starts_[kept_records] : 0;
  // The end the old and the new content have in common, behind the first changed byte: a
  // record that begins in it reads there exactly as before (a record reads from its beginning
  // on, and nothing before it), only from another place. An insertion or a removal in the
  // middle of a long dictionary then reads the records around it only.
  const std::size_t most = std::min(old_size, new_size) - common;
  std::size_t same_end = 0;
  while (same_end < most && bytes_[old_size - 1 - same_end] == tail[tail.size() - 1 - same_end]) {
    ++same_end;
  }
  // The first record that begins in that end, and the names of those before it that are read
  // anew, as they stand now.
  const std::size_t moved = static_cast<std::size_t>(
      std::lower_bound(starts_.begin() + static_cast<std::ptrdiff_t>(kept_records), starts_.end(),
                       old_size - same_end) -
      starts_.begin());
  std::vector<std::u16string> dropped_names;
  for (std::size_t k = kept_records; k < moved; ++k) {
    dropped_names.push_back(RecordAt(k).fields[2]);
  }
  // Only the starts from the first moved record on are set aside; those before the records read
  // anew stay where they are, so a change near the end of a long dictionary copies little.
  const std::size_t old_count = starts_.size();
  std::vector<std::size_t> moved_starts(starts_.begin() + static_cast<std::ptrdiff_t>(moved),
                                        starts_.end());
  starts_.resize(kept_records);
  if (new_size > bytes_.capacity()) {
    // A copy that outgrows its room takes a little more, not twice its size (which reserving
    // more room in the string itself would give).
    std::string grown;
    grown.reserve(new_size + RoomToGrow(new_size));
    grown.append(bytes_, 0, keep).append(tail);
    bytes_ = std::move(grown);
  } else {
    bytes_.resize(keep);
    bytes_.append(tail);
  }

  // The records from `start` in the new content, up to the place where the first moved record
  // now begins, if the reading comes to it there.
  const std::ptrdiff_t shift =
      static_cast<std::ptrdiff_t>(new_size) - static_cast<std::ptrdiff_t>(old_size);
  std::vector<std::u16string> new_names;
  bool rejoined = false;
  {
    RecordReader reader = RecordReader::OverBorrowedBytes(std::string_view(bytes_).substr(start));
    std::u16string name;
    for (;;) {
      const std::size_t at = start + static_cast<std::size_t>(reader.Position() - 1);
      if (!moved_starts.empty() &&
          at == static_cast<std::size_t>(static_cast<std::ptrdiff_t>(moved_starts[0]) + shift)) {
        rejoined = true;
        break;
      }
      if (!reader.ReadRecordField(6, 2, name)) break;
      starts_.push_back(at);
      new_names.push_back(name);
    }
  }
  const std::size_t read_count = starts_.size() - kept_records;
  for (std::size_t k = kept_records; k < moved; ++k) Unindex(k, dropped_names[k - kept_records]);
  if (!rejoined && !moved_starts.empty()) {
    // The reading ended before the moved records (an end-of-file byte now ends the file) or
    // does not come to where one begins: none of them stays, and their names are not at hand.
    RebuildIndex();
    return common;
  }
  if (rejoined) {
    // The moved records keep their slots under their new numbers.
    const std::ptrdiff_t renumber =
        static_cast<std::ptrdiff_t>(kept_records + read_count) - static_cast<std::ptrdiff_t>(moved);
    for (const std::size_t old_start : moved_starts) {
      starts_.push_back(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_start) + shift));
    }
    if (renumber != 0) Renumber(moved, old_count, renumber);
  }
  // The records read anew take the place of those they replace, and of a moved one of the same
  // name, which now comes after them.
  for (std::size_t i = 0; i < read_count; ++i) Index(kept_records + i, new_names[i]);
  // A name whose first record was dropped and that no record read anew has: a moved record may
  // have it, which no slot names yet.
  if (rejoined) {
    for (const std::u16string& name : dropped_names) {
      if (!name.empty() && !FindExact(name)) {
        RebuildIndex();
        break;
      }
    }
  }
  return common;
}

void SoilNameDictionary::Renumber(std::size_t moved, std::size_t old_count,
                                  std::ptrdiff_t renumber) {
  // Until now no slot names a record read anew, so a slot that names a number from `moved` on
  // names a moved record.
  const std::size_t count = old_count - moved;
  if (count * kSlotsPerMovedRecord < slots_.size()) {
    // Few moved records (a change near the end): each one's slot, if it is the first of its
    // name, is found by its name, which is read under its new number. Renumbering from the end
    // of the step's direction on never makes a slot name a number still to be looked for.
    const auto renumber_one = [&](std::size_t old_index) {
      const std::size_t new_index =
          static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_index) + renumber);
      const std::u16string name = RecordAt(new_index).fields[2];
      if (name.empty()) return;
      const std::uint32_t hash = NameHash(name);
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = hash & mask; slots_[i].record != kNone; i = (i + 1) & mask) {
        if (slots_[i].hash == hash && slots_[i].record == old_index) {
          slots_[i].record = static_cast<std::uint32_t>(new_index);
          return;
        }
      }
    };
    if (renumber > 0) {
      for (std::size_t k = old_count; k-- > moved;) renumber_one(k);
    } else {
      for (std::size_t k = moved; k < old_count; ++k) renumber_one(k);
    }
    return;
  }
  // Without a branch per slot: a record number from `moved` on (kNone is not one) is
  // renumbered, in unsigned arithmetic, which wraps as a negative step needs.
  const auto first_moved = static_cast<std::uint32_t>(moved);
  const std::uint32_t span = kNone - first_moved;
  const auto step = static_cast<std::uint32_t>(renumber);
  for (Slot& slot : slots_) {
    slot.record += static_cast<std::uint32_t>(slot.record - first_moved < span) * step;
  }
}

void SoilNameDictionary::RebuildIndex() {
  slots_.clear();
  used_ = 0;
  Reserve(starts_.size());
  for (std::size_t k = 0; k < starts_.size(); ++k) Index(k, RecordAt(k).fields[2]);
}

std::string_view SoilNameDictionary::RecordBytes(std::size_t index) const {
  const std::size_t begin = starts_[index];
  std::size_t end = bytes_.size();
  if (index + 1 < starts_.size()) {
    // Reading a record looks on at most to the first text byte of the next one, to tell
    // whether an end-of-file byte in between ends the file.
    for (std::size_t i = starts_[index + 1]; i < bytes_.size(); ++i) {
      if (IsTextByte(bytes_[i])) {
        end = i + 1;
        break;
      }
    }
  }
  return std::string_view(bytes_).substr(begin, end - begin);
}

SoilNameRecord SoilNameDictionary::RecordAt(std::size_t index) const {
  RecordReader reader = RecordReader::OverBorrowedBytes(RecordBytes(index));
  SoilNameRecord record;
  reader.ReadRecord(6, record.fields.data());
  return record;
}

void SoilNameDictionary::ReadFrom(std::size_t start) {
  RecordReader reader = RecordReader::OverBorrowedBytes(std::string_view(bytes_).substr(start));
  std::u16string name;
  for (;;) {
    const std::size_t at = start + static_cast<std::size_t>(reader.Position() - 1);
    if (!reader.ReadRecordField(6, 2, name)) break;
    starts_.push_back(at);
    Index(starts_.size() - 1, name);
  }
}

void SoilNameDictionary::Index(std::size_t index, const std::u16string& name) {
  // An empty name never is a candidate.
  if (name.empty()) return;
  // Record numbers are kept in 32 bits; a dictionary of more records cannot be indexed.
  if (index >= kNone) throw std::length_error("a soil-name dictionary of too many records");
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const std::uint32_t hash = NameHash(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.record == kNone) {
      slot = Slot{hash, static_cast<std::uint32_t>(index)};
      ++used_;
      return;
    }
    if (slot.hash == hash && RecordAt(slot.record).fields[2] == name) {
      // The first record of the name keeps the slot.
      if (index < slot.record) slot.record = static_cast<std::uint32_t>(index);
      return;
    }
  }
}

void SoilNameDictionary::Unindex(std::size_t index, const std::u16string& name) {
  if (name.empty() || slots_.empty()) return;
  const std::uint32_t hash = NameHash(name);
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = hash & mask;
  for (;; hole = (hole + 1) & mask) {
    if (slots_[hole].record == kNone) return;  // not the first of its name
    if (slots_[hole].record == index) break;
  }
  // Linear probing: a later slot of the run moves into the hole unless its home slot lies
  // between the hole and itself.
  for (std::size_t j = (hole + 1) & mask; slots_[j].record != kNone; j = (j + 1) & mask) {
    const std::size_t home = slots_[j].hash & mask;
    const bool stays = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!stays) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = Slot{};
  --used_;
}

void SoilNameDictionary::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.record == kNone) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].record != kNone) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void SoilNameDictionary::Reserve(std::size_t names) {
  std::size_t size = 16;
  while (size < (names + 1) * 2) size *= 2;
  if (size <= slots_.size()) return;
  if (used_ == 0) {
    slots_.assign(size, Slot{});
    return;
  }
  while (slots_.size() < size) Grow();
}

std::optional<SoilNameRecord> SoilNameDictionary::FindExact(std::u16string_view name) const {
  if (name.empty() || slots_.empty()) return std::nullopt;
  const std::uint32_t hash = NameHash(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].record != kNone; i = (i + 1) & mask) {
    if (slots_[i].hash != hash) continue;
    SoilNameRecord record = RecordAt(slots_[i].record);
    if (record.fields[2] == name) return record;
  }
  return std::nullopt;
}

}  // namespace v4
