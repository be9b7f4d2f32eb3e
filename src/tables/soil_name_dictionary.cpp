#include "tables/soil_name_dictionary.hpp"

#include "io/record_reader.hpp"

namespace v4 {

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
  records_ = ReadSixFieldRecords(bytes_);
  firstByName_.clear();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    // An empty name never is a candidate.
    if (!records_[i].fields[2].empty()) firstByName_.try_emplace(records_[i].fields[2], i);
  }
}

const SoilNameRecord* SoilNameDictionary::FindExact(std::u16string_view name) const {
  auto found = firstByName_.find(std::u16string(name));
  return found == firstByName_.end() ? nullptr : &records_[found->second];
}

}  // namespace v4
