#include "convert/merge/table_support.hpp"

#include <cfloat>
#include <cmath>

#include "io/encoding.hpp"
#include "io/file_names.hpp"
#include "io/text_shape.hpp"

namespace v4 {

float SingleValue(std::u16string_view text) { return ToSingle(TextToNumber(text)); }

void CollectKeys(RecordReader& source, int field_count, int key_field, std::vector<float>& keys) {
  std::vector<std::u16string> cells(static_cast<std::size_t>(field_count) + 1);
  NamingFile(source.path(), [&] {
    while (source.ReadRecord(field_count, cells.data())) {
      keys.push_back(SingleValue(cells[static_cast<std::size_t>(key_field)]));
    }
  });
}

std::vector<std::optional<std::string>> CollectSourceKeys(FileSystem& fs,
                                                          const std::string& data_set_dir,
                                                          const std::vector<const char*>& names,
                                                          int field_count, int key_field,
                                                          std::vector<float>& keys) {
  std::vector<std::optional<std::string>> present(names.size());
  for (std::size_t s = 0; s < names.size(); ++s) {
    std::optional<RecordReader> source = OpenSourceFile(fs, JoinPath(data_set_dir, names[s]));
    if (!source) continue;
    present[s] = source->path();
    CollectKeys(*source, field_count, key_field, keys);
  }
  return present;
}

LookAheadSource::LookAheadSource(FileSystem& fs, const std::optional<std::string>& path,
                                 int field_count, int key_field)
    : path_(path.value_or("")),
      field_count_(field_count),
      key_field_(key_field),
      finished_(!path),
      cells_(static_cast<std::size_t>(field_count) + 1) {
  if (path) reader_.emplace(fs, *path);
}

bool LookAheadSource::Advance() {
  if (finished_ || has_current_) return false;
  if (reader_->AtEnd()) {
    finished_ = true;
    reader_.reset();
    return false;
  }
  reader_->ReadRecord(field_count_, cells_.data());
  key_ = Number(key_field_);
  has_current_ = true;
  return true;
}

float LookAheadSource::Number(int i) const {
  return NamingFile(path_, [&] { return SingleValue(Field(i)); });
}

}  // namespace v4
