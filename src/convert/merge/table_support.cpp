/*
 * Merges tables by a numeric key in two passes. The first gathers the keys of the present sources,
 * which are then sorted and made distinct; the second walks those keys while each source holds one
 * record until its key comes up. The first pass must finish before a line is written, because a
 * line shows the distance to the next key. TwoPassSource hands out a reader for each pass, and
 * LookAheadSource does the holding.
 */
#include "convert/merge/table_support.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "io/encoding.hpp"
#include "io/file_names.hpp"
#include "io/text_shape.hpp"
#include "io/text_writer.hpp"

namespace v4 {

float SingleValue(std::u16string_view text) { return ToSingle(TextToNumber(text)); }

void CollectKeys(RecordReader& source, int field_count, int key_field, std::vector<float>& keys) {
  // Fields are numbered from 1, hence the extra cell.
  std::vector<std::u16string> cells(static_cast<std::size_t>(field_count) + 1);
  NamingFile(source.path(), [&] {
    while (source.ReadRecord(field_count, cells.data())) {
      keys.push_back(SingleValue(cells[static_cast<std::size_t>(key_field)]));
    }
  });
}

namespace {

// The sources of a merge are short tables; one of this size or less is held in memory.
constexpr std::int64_t kHeldSourceBytes = 1 << 20;

}  // namespace

TwoPassSource::TwoPassSource(SourceFile source)
    : path_(std::move(source.path)), file_(std::move(source.file)) {
  // A file of exactly 1,048,576 bytes is still held. Dropping file_ here leaves either bytes_ or
  // file_ set, which Reader uses to choose its path.
  if (file_->Size() <= kHeldSourceBytes) {
    bytes_ = ReadRest(*file_);
    file_.reset();
  }
}

RecordReader TwoPassSource::Reader(FileReader& fs) {
  if (bytes_) return RecordReader::OverBytes(*bytes_, path_);
  // The move leaves file_ null, so the next call falls through to opening path_ again.
  if (file_) return RecordReader(std::move(file_), path_);
  return RecordReader(fs, path_);
}

std::vector<std::optional<TwoPassSource>> CollectSourceKeys(FileSystem& fs,
                                                            const std::string& data_set_dir,
                                                            const std::vector<const char*>& names,
                                                            int field_count, int key_field,
                                                            std::vector<float>& keys) {
  std::vector<std::optional<TwoPassSource>> present(names.size());
  for (std::size_t s = 0; s < names.size(); ++s) {
    std::optional<SourceFile> source = OpenSource(fs, JoinPath(data_set_dir, names[s]));
    if (!source) continue;
    present[s].emplace(std::move(*source));
    RecordReader reader = present[s]->Reader(fs);
    CollectKeys(reader, field_count, key_field, keys);
  }
  return present;
}

LookAheadSource::LookAheadSource(FileReader& fs, std::optional<TwoPassSource>& source,
                                 int field_count, int key_field)
    : path_(source ? source->path() : ""),
      field_count_(field_count),
      key_field_(key_field),
      finished_(!source),
      cells_(static_cast<std::size_t>(field_count) + 1) {
  if (source) reader_.emplace(source->Reader(fs));
}

bool LookAheadSource::Advance() {
  // This test comes before any use of reader_, since an absent or exhausted source has none.
  if (finished_ || has_current_) return false;
  if (reader_->AtEnd()) {
    finished_ = true;
    reader_.reset();
    return false;
  }
  reader_->ReadRecord(field_count_, cells_.data());
  // The key is converted once per record, and has_current_ is set only afterwards, so a conversion
  // that throws leaves no current record.
  key_ = Number(key_field_);
  has_current_ = true;
  return true;
}

float LookAheadSource::Number(int i) const {
  return NamingFile(path_, [&] { return SingleValue(Field(i)); });
}

void MergeByKey(FileSystem& fs, const std::string& data_set_dir,
                const std::vector<const char*>& names, int field_count, int key_field,
                std::string_view target_name, const KeyColumns& add_columns) {
  std::vector<float> collected;
  std::vector<std::optional<TwoPassSource>> present =
      CollectSourceKeys(fs, data_set_dir, names, field_count, key_field, collected);
  if (std::none_of(present.begin(), present.end(),
                   [](const std::optional<TwoPassSource>& source) { return source.has_value(); })) {
    return;
  }

  const std::vector<float> keys = SortDistinct(collected);
  std::vector<LookAheadSource> sources;
  sources.reserve(present.size());
  for (std::optional<TwoPassSource>& source : present) {
    sources.emplace_back(fs, source, field_count, key_field);
  }
  TextWriter target(fs, JoinPath(data_set_dir, target_name));

  for (std::size_t i = 0; i < keys.size(); ++i) {
    const float key = keys[i];
    float largest_round_value = 0;
    for (std::size_t s = 0; s < sources.size(); ++s) {
      // A record held over from an earlier round counts as 0 here. With keys 1, 3 in one source
      // and 2, 3 in another, the first reads its 3 in round two, so the last line takes only the
      // second source's field 2 or 0, whichever is larger.
      const float round_value = sources[s].Advance() ? sources[s].Number(2) : 0.0f;
      largest_round_value = s == 0 ? round_value : std::max(largest_round_value, round_value);
    }
    const bool last = i + 1 == keys.size();
    const float step = last ? largest_round_value : keys[i + 1] - key;
    TableLineText line(LineNumberText(static_cast<std::int64_t>(i) + 1));
    line.Add(FormatTwoDecimals(7, step)).Add(FormatTwoDecimals(7, key));
    add_columns(key, sources, line);
    // Release waits until add_columns has read the fields; a source holding a later key keeps its
    // record for that key's line.
    for (LookAheadSource& source : sources) {
      if (source.CurrentHasKey(key)) source.Release();
    }
    target.WriteLine(line.text());
  }
  target.Close();
}

}  // namespace v4
