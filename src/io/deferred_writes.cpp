/*
 * Collects files opened while deferring as in-memory records, each shared by the held list and the
 * caller's handle, so written bytes reach the list without a Close, and later replays them on a
 * file system.
 */
#include "io/deferred_writes.hpp"

#include <utility>

namespace v4 {
namespace {

class HeldOutputFile final : public OutputFile {
 public:
  explicit HeldOutputFile(std::shared_ptr<DeferredFile> file) : file_(std::move(file)) {}

  void Write(std::string_view bytes) override { file_->bytes += bytes; }
  void Sync() override { file_->synced = true; }
  void Close() override {}

 private:
  std::shared_ptr<DeferredFile> file_;
};

}  // namespace

std::vector<DeferredFile> DeferredWrites::TakeDeferred() {
  deferring_ = false;
  std::vector<DeferredFile> files;
  files.reserve(held_.size());
  // Moves the contents out of the shared record, so a handle still open can no longer add to the
  // returned file.
  for (const std::shared_ptr<DeferredFile>& file : held_) files.push_back(std::move(*file));
  held_.clear();
  return files;
}

std::unique_ptr<OutputFile> DeferredWrites::OpenWrite(const std::string& path, WriteMode mode) {
  if (!deferring_) return inner().OpenWrite(path, mode);
  auto file = std::make_shared<DeferredFile>();
  file->path = path;
  file->mode = mode;
  // A path opened twice gets two records, replayed one after the other.
  held_.push_back(file);
  return std::make_unique<HeldOutputFile>(std::move(file));
}

void WriteDeferredFiles(FileSystem& fs, const std::vector<DeferredFile>& files) {
  for (const DeferredFile& held : files) {
    std::unique_ptr<OutputFile> file = fs.OpenWrite(held.path, held.mode);
    // A file given no bytes is still opened and closed, so its mode takes effect.
    if (!held.bytes.empty()) file->Write(held.bytes);
    if (held.synced) file->Sync();
    file->Close();
  }
}

}  // namespace v4
