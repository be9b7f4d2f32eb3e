#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/file_system.hpp"

namespace v4 {

// Writes a text file in code page 932, buffered. Lines end with CR LF. The file is created,
// or emptied when it exists; Close reports a failure to finish it.
class TextWriter {
 public:
  // `path` is resolved for writing (an existing file of another letter case is reused).
  TextWriter(FileSystem& fs, const std::string& path);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  const std::string& path() const { return path_; }

  void Write(std::u16string_view text);
  void EndLine();
  void WriteLine(std::u16string_view text) {
    Write(text);
    EndLine();
  }
  void Close();

  // Keeps a copy of the bytes written, as long as they are at most `limit` bytes (see Copy).
  // Called before anything is written.
  void KeepCopy(std::size_t limit) {
    copyLimit_ = limit;
    copy_.emplace();
  }
  // After Close: the bytes written, when a copy was kept and they stayed within its limit.
  const std::optional<std::string>& Copy() const { return copy_; }

 private:
  void Flush();

  std::unique_ptr<OutputFile> file_;
  std::string path_;
  std::string buffer_;
  std::size_t copyLimit_ = 0;
  std::optional<std::string> copy_;  // kept from KeepCopy on, while within copyLimit_
};

}  // namespace v4
