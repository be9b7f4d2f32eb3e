/*
 * Passes file-system calls, and the reads and writes of open files, on to another object with the
 * same interface, so that a derived class states only what differs. The file-system wrapper
 * borrows its target by reference, while the two file wrappers own theirs. Opened files are not
 * wrapped on the way: a decorator that watches reads or writes overrides the open calls and puts
 * the result in a class derived from the file wrappers.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "io/file_system.hpp"

namespace v4 {

// The base of file-system decorators: every call goes to `inner` unchanged, so a decorator
// overrides only the calls it watches or changes (a test's crash at the n-th change, a fault,
// a gate, a cache).
class ForwardingFileSystem : public FileSystem {
 public:
  // Only the reference is kept, so `inner` must outlive this object. It may itself be a decorator,
  // which lets several be stacked.
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  // Calls made on the result skip the overrides of this decorator, though not those of a decorator
  // further in.
  FileSystem& inner() { return inner_; }

  std::vector<DirectoryEntry> List(const std::string& directory) override {
    return inner_.List(directory);
  }
  std::optional<std::int64_t> FileSize(const std::string& path) override {
    return inner_.FileSize(path);
  }
  bool IsDirectory(const std::string& path) override { return inner_.IsDirectory(path); }
  std::optional<std::uint64_t> DeviceOf(const std::string& path) override {
    return inner_.DeviceOf(path);
  }
  bool IsReadableDirectory(const std::string& path) override {
    return inner_.IsReadableDirectory(path);
  }
  bool IsOnReadOnlyVolume(const std::string& path) override {
    return inner_.IsOnReadOnlyVolume(path);
  }
  std::optional<FileStamp> StampOf(const std::string& path) override {
    return inner_.StampOf(path);
  }
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    return inner_.OpenRead(path);
  }
  std::string ReadTail(const std::string& path, std::size_t count) override {
    return inner_.ReadTail(path, count);
  }
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode) override {
    return inner_.OpenWrite(path, mode);
  }
  // A separate way to open a file for writing: overriding OpenWrite alone does not catch it, as
  // with HeldWrites, where these files go straight through.
  std::unique_ptr<OutputFile> OpenWriteKeeping(const std::string& path,
                                               std::int64_t keep) override {
    return inner_.OpenWriteKeeping(path, keep);
  }
  void Rename(const std::string& from, const std::string& to) override { inner_.Rename(from, to); }
  void Remove(const std::string& path) override { inner_.Remove(path); }
  void RemoveFolder(const std::string& path) override { inner_.RemoveFolder(path); }
  void SyncDirectory(const std::string& directory) override { inner_.SyncDirectory(directory); }
  void CreateDirectories(const std::string& path) override { inner_.CreateDirectories(path); }
  void SyncFileSystemOf(const std::string& path) override { inner_.SyncFileSystemOf(path); }
  void NoteChange(const FileChange& change) override { inner_.NoteChange(change); }
  std::unique_ptr<FileLock> TryLockFile(const std::string& path) override {
    return inner_.TryLockFile(path);
  }
  FolderClaim ClaimFolder(const std::string& path) override { return inner_.ClaimFolder(path); }

 private:
  FileSystem& inner_;
};

// The base of decorated input files: every call goes to the file it wraps.
class ForwardingInputFile : public InputFile {
 public:
  // Takes ownership. `inner` must not be null, since the calls below dereference it without a
  // check.
  explicit ForwardingInputFile(std::unique_ptr<InputFile> inner) : inner_(std::move(inner)) {}

  std::size_t Read(char* buffer, std::size_t size) override { return inner_->Read(buffer, size); }
  std::int64_t Size() override { return inner_->Size(); }
  std::optional<FileStamp> Stamp() override { return inner_->Stamp(); }

 protected:
  // For derived classes only, so that a user of the file cannot go around the overrides.
  InputFile& inner() { return *inner_; }

 private:
  std::unique_ptr<InputFile> inner_;
};

// The base of decorated output files: every call goes to the file it wraps.
class ForwardingOutputFile : public OutputFile {
 public:
  explicit ForwardingOutputFile(std::unique_ptr<OutputFile> inner) : inner_(std::move(inner)) {}

  void Write(std::string_view bytes) override { inner_->Write(bytes); }
  void Sync() override { inner_->Sync(); }
  void BeginWriting() override { inner_->BeginWriting(); }
  // Runs only when the wrapper's own Close is called; destroying the wrapper just destroys the
  // inner file.
  void Close() override { inner_->Close(); }

 protected:
  OutputFile& inner() { return *inner_; }

 private:
  std::unique_ptr<OutputFile> inner_;
};

}  // namespace v4
