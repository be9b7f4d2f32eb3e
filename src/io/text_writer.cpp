/*
 * Encodes text into a memory buffer and hands it to the file once at least 65536 bytes are held.
 * The rest goes out in Close, which must therefore follow the last write: the destructor does not
 * flush.
 */
#include "io/text_writer.hpp"

#include "io/encoding.hpp"
#include "io/file_names.hpp"

namespace v4 {

TextWriter::TextWriter(FileSystem& fs, const std::string& path) : path_(WritePath(fs, path)) {
  file_ = fs.OpenWrite(path_, WriteMode::kTruncate);
}

TextWriter::~TextWriter() = default;

void TextWriter::Write(std::u16string_view text) {
  EncodeCp932Append(text, buffer_);
  if (buffer_.size() >= 65536) Flush();
}

void TextWriter::EndLine() {
  buffer_ += "\r\n";
  if (buffer_.size() >= 65536) Flush();
}

void TextWriter::Flush() {
  if (buffer_.empty()) return;
  file_->Write(buffer_);
  if (copy_) {
    // Past the limit no copy is kept, now or later.
    if (copy_->size() + buffer_.size() <= copyLimit_) {
      *copy_ += buffer_;
    } else {
      copy_.reset();
    }
  }
  buffer_.clear();
}

void TextWriter::Close() {
  // A second Close finds no file and does nothing.
  if (!file_) return;
  Flush();
  file_->Close();
  file_.reset();
}

}  // namespace v4
