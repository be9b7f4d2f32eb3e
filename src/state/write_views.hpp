#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/forwarding_file_system.hpp"

namespace v4 {

struct DataSetContext;

// The two views a data set's steps write through (doc/design.md, section 7). Each is a file
// system over the run's own that reads everything, but changes only files directly in the
// folders it is for (and creates no folder but those): a change anywhere else is refused with a
// ConversionError naming the file, before anything is changed. Every change it makes is told to the
// file system below it (NoteChange) as made for its context's data set, so that the run's reporter
// knows whose file it is without guessing. The folders and the data set are those of the context at
// the time of each call.
class WriteView : public ForwardingFileSystem {
 public:
  // Found by the run's kept listings without a copy of the folder's.
  std::vector<DirectoryEntry> ListMatching(const std::string& directory,
                                           std::string_view name) override {
    return inner().ListMatching(directory, name);
  }
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path, std::int64_t keep) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  void SyncDirectory(const std::string& directory) override;
  void CreateDirectories(const std::string& path) override;

 protected:
  WriteView(FileSystem& inner, const DataSetContext& owner)
      : ForwardingFileSystem(inner), owner_(owner) {}
  const DataSetContext& owner() const { return owner_; }
  // The folders it may change files in, each as compared (without a trailing separator; the
  // empty text is the working folder).
  virtual std::vector<std::string> Folders() const = 0;

 private:
  // Whether `folder` is one of Folders().
  bool Allowed(std::string_view folder) const;
  // Refuses `path` (to be changed by `operation`) unless its folder is one of Folders().
  void Check(const std::string& operation, const std::string& path) const;
  [[noreturn]] static void Refuse(const std::string& operation, const std::string& path);
  void Tell(const std::string& path, bool written);

  const DataSetContext& owner_;
};

// The data set's own folder (DataSetContext::dataSetDir): its targets, temporaries and marker.
class DataSetFolderWrites final : public WriteView {
 public:
  DataSetFolderWrites(FileSystem& inner, const DataSetContext& owner) : WriteView(inner, owner) {}

  // A file written whole has its writing begun as it is closed when the context says so.
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override;

 private:
  std::vector<std::string> Folders() const override;
};

// The shared files: those of the new and the old pattern-data directories (the soil-name
// dictionaries, the pattern set, the code lists, the journal) and the settings files.
class SharedFileWrites final : public WriteView {
 public:
  SharedFileWrites(FileSystem& inner, const DataSetContext& owner) : WriteView(inner, owner) {}

 private:
  std::vector<std::string> Folders() const override;
};

}  // namespace v4
