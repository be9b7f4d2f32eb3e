#include <cmath>
#include <limits>

#include "convert/dataset/dataset_steps.hpp"
#include "io/encoding.hpp"
#include "io/file_names.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"
#include "io/text_shape.hpp"
#include "io/text_writer.hpp"

namespace v4 {
namespace {

struct Entry {
  std::int64_t line_number = 0;
  float number = 0;
  std::u16string text;
};

void WriteEntry(TextWriter& target, const Entry& entry) {
  std::u16string line = LineNumberText(entry.line_number) + u"," +
                        FormatTwoDecimals(7, entry.number) + u",\"" + entry.text + u"\"";
  target.WriteLine(line);
}

// The temporary file a merge wrote: its path, and its bytes when they are few enough to keep.
struct MergedFile {
  std::string path;
  std::optional<std::string> bytes;
};

// A temporary file up to this size is copied to the target from memory, not read back.
constexpr std::size_t kCopiedFromMemoryAtMost = 1 << 20;

// Joins each text of the source "<base>.txt" with its continuation records (those whose field
// 2 is blank) into one line of "<base>.tmp". Gives the temporary file, or nothing when the file
// holds no record, in which case nothing is written.
std::optional<MergedFile> MergeContinuationRecords(DataSetContext& state,
                                                   std::string_view base_name,
                                                   RecordReader& source) {
  // A file of nothing but line ends, blanks and end-of-file bytes holds no entry to write.
  if (source.AtEnd()) return std::nullopt;

  TextWriter target(state.dataSetFiles, state.DataSetFile(std::string(base_name) + ".tmp"));
  target.KeepCopy(kCopiedFromMemoryAtMost);
  std::u16string cells[4];
  source.ReadRecord(3, cells);
  // The first record always starts an entry, whatever its field 2 holds.
  Entry pending{1, ToSingle(TextToNumber(cells[2])), cells[3]};
  while (source.ReadRecord(3, cells)) {
    if (Trim(cells[2]).empty()) {
      pending.text += cells[3];
      continue;
    }
    WriteEntry(target, pending);
    pending = Entry{pending.line_number + 1, ToSingle(TextToNumber(cells[2])), cells[3]};
  }
  WriteEntry(target, pending);
  target.Close();
  return MergedFile{target.path(), target.Copy()};
}

}  // namespace

// Steps 5 and 6: the texts of "<base>.TXT", each joined with its continuations, written to
// "<base>.tmp", which is then copied to the target. The temporary file stays.
void ConvertContinuedTextFile(DataSetContext& state, std::string_view base_name,
                              std::string_view target_name) {
  std::string source_name = std::string(base_name) + ".TXT";
  std::optional<MergedFile> temporary;
  {
    // The name matches the source letter case aside however it is spelt, so the file the
    // presence test opened is the one the merge reads.
    std::optional<RecordReader> source =
        OpenSourceFile(state.dataSetFiles, state.DataSetFile(source_name));
    if (!source) return;
    temporary = MergeContinuationRecords(state, base_name, *source);
  }
  if (!temporary) return;
  // The copy is of the bytes just written; only a large one is read back from the file.
  if (temporary->bytes) {
    CopyBytesAsFile(state.dataSetFiles, *temporary->bytes, state.DataSetFile(target_name));
  } else {
    CopyFile(state.dataSetFiles, temporary->path, state.DataSetFile(target_name));
  }
}

}  // namespace v4
