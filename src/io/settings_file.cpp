#include "io/settings_file.hpp"

#include <optional>

#include "io/encoding.hpp"
#include "io/errors.hpp"
#include "io/file_names.hpp"
#include "io/messages.hpp"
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

std::string ReadPatternDirSettingFile(FileReader& fs, const std::string& existing) {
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

std::string PatternDirValue(const std::string& folder) {
  std::string value = NativePath(folder);
  if (value.empty() || !IsPathSeparator(value.back())) value += kPathSeparator;
  return value;
}

std::string WritePatternDirSetting(FileSystem& fs, const std::string& settings_dir,
                                   const std::string& file_name, const std::string& folder) {
  const std::string directory = PatternDirValue(folder);
  const std::u16string text = Utf8ToText(directory);
  std::string value = EncodeCp932(text);
  if (DecodeCp932(value) != text) {
    ThrowDataError(
        Tr("\"{1}\" cannot stand in a settings file: code page 932 has no code for "
           "some of its characters",
           {directory}));
  }
  if (value.find('"') != std::string::npos) {
    ThrowDataError(
        Tr("\"{1}\" cannot stand in a settings file: it holds a double quote", {directory}));
  }
  if (value.find(',') != std::string::npos) value = '"' + value + '"';
  if (!fs.IsDirectory(settings_dir)) fs.CreateDirectories(settings_dir);
  // The file as it is spelled there, letter case aside, is the one replaced.
  const std::string path =
      FindFile(fs, JoinPath(settings_dir, file_name)).value_or(JoinPath(settings_dir, file_name));
  const std::string temporary = path + ".partial";
  {
    std::unique_ptr<OutputFile> file = fs.OpenWrite(temporary, WriteMode::kTruncate);
    file->Write("[PATDAT]\r\n" + value + "\r\n");
    file->Sync();
    file->Close();
  }
  fs.Rename(temporary, path);
  fs.SyncDirectory(settings_dir);
  return path;
}

}  // namespace v4
