/*
 * Collects files opened for writing in memory and replays them later: while holding, OpenWrite
 * shares one HeldFile between held_ and the writer it returns, Release hands the contents over,
 * and WriteHeldFiles writes them out.
 */
#include "io/held_writes.hpp"

#include <utility>

namespace v4 {
namespace {

class HeldOutputFile final : public OutputFile {
 public:
  explicit HeldOutputFile(std::shared_ptr<HeldFile> file) : file_(std::move(file)) {}

  void Write(std::string_view bytes) override { file_->bytes += bytes; }
  void Sync() override { file_->synced = true; }
  void Close() override {}

 private:
  std::shared_ptr<HeldFile> file_;
};

}  // namespace

std::vector<HeldFile> HeldWrites::Release() {
  holding_ = false;
  std::vector<HeldFile> files;
  files.reserve(held_.size());
  // Moves the contents out of the shared record, so writers should be finished by now.
  for (const std::shared_ptr<HeldFile>& file : held_) files.push_back(std::move(*file));
  held_.clear();
  return files;
}

std::unique_ptr<OutputFile> HeldWrites::OpenWrite(const std::string& path, WriteMode mode) {
  if (!holding_) return inner().OpenWrite(path, mode);
  auto file = std::make_shared<HeldFile>();
  file->path = path;
  file->mode = mode;
  held_.push_back(file);
  inner().NoteHeldWrite(path);
  return std::make_unique<HeldOutputFile>(std::move(file));
}

void WriteHeldFiles(FileSystem& fs, const std::vector<HeldFile>& files) {
  for (const HeldFile& held : files) {
    std::unique_ptr<OutputFile> file = fs.OpenWrite(held.path, held.mode);
    // A file with no bytes is still opened and closed, so it gets created or truncated as its mode
    // says.
    if (!held.bytes.empty()) file->Write(held.bytes);
    if (held.synced) file->Sync();
    file->Close();
  }
}

}  // namespace v4
