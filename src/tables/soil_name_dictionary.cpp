#include "tables/soil_name_dictionary.hpp"

#include <algorithm>
#include <functional>

#include "io/record_reader.hpp"

namespace v4 {
namespace {

// A byte the reader's end test does not pass over (see RecordReader::AtEnd).
bool IsTextByte(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\x1A'; }

std::uint64_t NameHash(std::u16string_view name) { return std::hash<std::u16string_view>{}(name); }

}  // namespace

std::vector<SoilNameRecord> ReadSixFieldRecords(std::string_view bytes) {
  RecordReader reader = RecordReader::OverBytes(bytes);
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
  ReadFrom(0);
}

std::size_t SoilNameDictionary::Update(std::size_t keep, std::string_view tail) {
  keep = std::min(keep, bytes_.size());
  const std::string_view old_tail = std::string_view(bytes_).substr(keep);
  const std::size_t common =
      keep + static_cast<std::size_t>(
                 std::mismatch(old_tail.begin(), old_tail.end(), tail.begin(), tail.end()).first -
                 old_tail.begin());
  if (common == bytes_.size() && common == keep + tail.size()) return common;
  // A record stays when all it reads lies before the first changed byte; the last one reads on
  // to the end, so it is always read anew.
  std::size_t kept_records = 0;
  for (std::size_t k = starts_.size(); k-- > 1;) {
    std::size_t next_text = starts_[k];
    while (next_text < bytes_.size() && !IsTextByte(bytes_[next_text])) ++next_text;
    if (next_text < common) {
      kept_records = k;
      break;
    }
  }
  for (std::size_t k = kept_records; k < starts_.size(); ++k) Unindex(k, RecordAt(k).fields[2]);
  const std::size_t start = kept_records < starts_.size() ? starts_[kept_records] : 0;
  starts_.resize(kept_records);
  bytes_.resize(keep);
  bytes_.append(tail);
  ReadFrom(start);
  return common;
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
  RecordReader reader = RecordReader::OverBytes(RecordBytes(index));
  SoilNameRecord record;
  reader.ReadRecord(6, record.fields.data());
  return record;
}

void SoilNameDictionary::ReadFrom(std::size_t start) {
  RecordReader reader = RecordReader::OverBytes(std::string_view(bytes_).substr(start));
  SoilNameRecord record;
  for (;;) {
    const std::size_t at = start + static_cast<std::size_t>(reader.Position() - 1);
    if (!reader.ReadRecord(6, record.fields.data())) break;
    starts_.push_back(at);
    Index(starts_.size() - 1, record.fields[2]);
  }
}

void SoilNameDictionary::Index(std::size_t index, const std::u16string& name) {
  // An empty name never is a candidate.
  if (name.empty()) return;
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t hash = NameHash(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.record == kNone) {
      slot = Slot{hash, index};
      ++used_;
      return;
    }
    // An earlier record has the name already.
    if (slot.hash == hash && RecordAt(slot.record).fields[2] == name) return;
  }
}

void SoilNameDictionary::Unindex(std::size_t index, const std::u16string& name) {
  if (name.empty() || slots_.empty()) return;
  const std::uint64_t hash = NameHash(name);
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = static_cast<std::size_t>(hash) & mask;
  for (;; hole = (hole + 1) & mask) {
    if (slots_[hole].record == kNone) return;  // not the first of its name
    if (slots_[hole].record == index) break;
  }
  // Linear probing: a later slot of the run moves into the hole unless its home slot lies
  // between the hole and itself.
  for (std::size_t j = (hole + 1) & mask; slots_[j].record != kNone; j = (j + 1) & mask) {
    const std::size_t home = static_cast<std::size_t>(slots_[j].hash) & mask;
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
    std::size_t i = static_cast<std::size_t>(slot.hash) & mask;
    while (slots_[i].record != kNone) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

std::optional<SoilNameRecord> SoilNameDictionary::FindExact(std::u16string_view name) const {
  if (name.empty() || slots_.empty()) return std::nullopt;
  const std::uint64_t hash = NameHash(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(hash) & mask; slots_[i].record != kNone;
       i = (i + 1) & mask) {
    if (slots_[i].hash != hash) continue;
    SoilNameRecord record = RecordAt(slots_[i].record);
    if (record.fields[2] == name) return record;
  }
  return std::nullopt;
}

}  // namespace v4
