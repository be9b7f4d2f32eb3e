/*
 * Reads dictionary content that is already in memory and builds the name index of
 * SoilNameDictionary from it. Each reading function sets up a file system and a RecordReader for
 * that one call and returns the results by value. Adopt replaces the content, its records and the
 * index together, because the index holds positions in the records that FindExact follows.
 */
#include "pattern/bytes_reader.hpp"

#include <cstring>
#include <memory>
#include <stdexcept>

#include "io/file_system.hpp"
#include "io/record_reader.hpp"

namespace v4 {
namespace {

// A file system that holds one file in memory, for reading only: the in-memory copies of the
// shared dictionaries are read with the same reader as the files, so they give the same
// records.
class BytesFileSystem final : public FileSystem {
 public:
  // Keeps only a view: the bytes must outlive this object and the files opened from it.
  explicit BytesFileSystem(std::string_view bytes) : bytes_(bytes) {}

  std::unique_ptr<InputFile> OpenRead(const std::string&) override {
    // The path is ignored, so the readers below can pass an empty one; each opened file starts at
    // the first byte.
    return std::make_unique<Input>(bytes_);
  }
  std::vector<DirectoryEntry> List(const std::string&) override { return {}; }
  std::optional<std::int64_t> FileSize(const std::string&) override {
    return static_cast<std::int64_t>(bytes_.size());
  }
  bool IsDirectory(const std::string&) override { return false; }
  bool IsReadableDirectory(const std::string&) override { return false; }
  // The comparison keeps the unsigned subtraction from wrapping: 10 bytes with a count of 4 start
  // at 6, a count of 20 gives everything.
  std::string ReadTail(const std::string&, std::size_t count) override {
    return std::string(bytes_.substr(bytes_.size() > count ? bytes_.size() - count : 0));
  }
  std::unique_ptr<OutputFile> OpenWrite(const std::string&, WriteMode) override { Refuse(); }
  void Rename(const std::string&, const std::string&) override { Refuse(); }
  void Remove(const std::string&) override { Refuse(); }
  void SyncDirectory(const std::string&) override { Refuse(); }
  void CreateDirectories(const std::string&) override { Refuse(); }

 private:
  class Input final : public InputFile {
   public:
    explicit Input(std::string_view bytes) : rest_(bytes) {}
    std::size_t Read(char* buffer, std::size_t size) override {
      std::size_t n = std::min(size, rest_.size());
      // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
      if (n > 0) std::memcpy(buffer, rest_.data(), n);
      rest_.remove_prefix(n);
      return n;
    }

   private:
    std::string_view rest_;
  };

  [[noreturn]] static void Refuse() { throw std::logic_error("in-memory files are read-only"); }

  std::string_view bytes_;
};

}  // namespace

std::vector<SoilNameRecord> ReadSixFieldRecords(std::string_view bytes) {
  BytesFileSystem fs(bytes);
  RecordReader reader(fs, "");
  std::vector<SoilNameRecord> records;
  SoilNameRecord record;
  while (reader.ReadRecord(6, record.fields.data())) records.push_back(record);
  return records;
}

std::vector<std::string> ReadLines(std::string_view bytes) {
  BytesFileSystem fs(bytes);
  RecordReader reader(fs, "");
  std::vector<std::string> lines;
  std::string line;
  while (!reader.AtEnd() && reader.ReadLineBytes(line)) lines.push_back(line);
  return lines;
}

void SoilNameDictionary::Adopt(std::string path, std::string bytes) {
  path_ = std::move(path);
  bytes_ = std::move(bytes);
  // Parses the member, since the parameter has been moved from.
  records_ = ReadSixFieldRecords(bytes_);
  firstByName_.clear();
  // try_emplace keeps the first position of a repeated name: with records 2 and 5 alike, the index
  // holds 2.
  for (std::size_t i = 0; i < records_.size(); ++i) {
    // An empty name never is a candidate.
    if (!records_[i].fields[2].empty()) firstByName_.try_emplace(records_[i].fields[2], i);
  }
}

// Gives null for an unknown or empty name. The pointer leads into records_, so it must not be kept
// across another Adopt.
const SoilNameRecord* SoilNameDictionary::FindExact(std::u16string_view name) const {
  auto found = firstByName_.find(std::u16string(name));
  return found == firstByName_.end() ? nullptr : &records_[found->second];
}

}  // namespace v4
