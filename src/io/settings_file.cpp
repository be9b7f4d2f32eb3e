#include "io/settings_file.hpp"

#include <optional>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/path_form.hpp"
#include "io/record_reader.hpp"
#include "io/text_shape.hpp"

namespace v4 {

std::string ReadPatternDirSetting(FileSystem& fs, const std::string& settings_dir,
                                  const std::string& file_name) {
  std::string path = JoinPath(settings_dir, file_name);
  std::optional<std::string> existing = FindFile(fs, path);
  if (!existing) {
    try {
      fs.OpenWrite(path, WriteMode::kAppend)->Close();
    } catch (const ConversionError&) {
      // A settings file that cannot be created (a folder that cannot be written, a name held
      // by a link or a FIFO) still gives "no setting".
    }
    return "";
  }
  return ReadPatternDirSettingFile(fs, *existing);
}

std::string ReadPatternDirSettingFile(FileSystem& fs, const std::string& existing) {
  std::optional<std::int64_t> size = fs.FileSize(existing);
  if (!size || *size == 0) return "";
  RecordReader reader(fs, existing);
  std::string first_line;
  reader.ReadLineBytes(first_line);
  std::u16string value;
  if (reader.AtEnd()) return "";
  reader.ReadField(value);
  // Either separator may stand in the value; the program goes on in the system's own form.
  return NativePath(TextToUtf8(Trim(value)));
}

}  // namespace v4
