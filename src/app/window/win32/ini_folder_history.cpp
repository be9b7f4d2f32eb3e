#include "app/window/win32/ini_folder_history.hpp"

#include <exception>

#include "io/errors.hpp"
#include "io/file_names.hpp"

namespace v4::window::win32 {
namespace {

constexpr std::string_view kSection = "[foldersUsed]";

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

IniFolderHistoryStore::IniFolderHistoryStore(FileSystem& fs, std::string settings_file)
    : fs_(fs), file_(std::move(settings_file)) {}

std::vector<std::string> IniFolderHistoryStore::Load() {
  std::string text;
  try {
    if (!fs_.FileSize(file_)) return {};
    text = ReadWholeFile(fs_, file_);
  } catch (const ConversionError&) {
    return {};  // a history that cannot be read is none
  }
  std::vector<std::string> folders;
  bool in_section = false;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = WithoutLineEnd(std::string_view(text).substr(begin, end - begin));
    begin = end + 1;
    if (!line.empty() && line.front() == '[') {
      in_section = line == kSection;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_section || equals == std::string_view::npos) continue;
    folders.emplace_back(line.substr(equals + 1));
  }
  return folders;
}

void IniFolderHistoryStore::Save(const std::vector<std::string>& folders) {
  std::string text = std::string(kSection) + "\r\n";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    text += std::to_string(i + 1) + "=" + folders[i] + "\r\n";
  }
  // The file takes its name by a rename, so it is the old history or the whole new one.
  const std::string temporary = file_ + ".partial";
  try {
    {
      std::unique_ptr<OutputFile> file = fs_.OpenWrite(temporary, WriteMode::kTruncate);
      file->Write(text);
      file->Close();
    }
    fs_.Rename(temporary, file_);
  } catch (const ConversionError&) {
    // The history is a convenience: a failure to keep it never stops a run.
  }
}

}  // namespace v4::window::win32
