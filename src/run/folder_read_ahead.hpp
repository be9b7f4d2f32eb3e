#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "io/file_system.hpp"
#include "io/folder_listing_cache.hpp"
#include "io/read_ahead.hpp"
#include "run/run_threads.hpp"
#include "run/wait_times.hpp"

namespace v4 {

// A file larger than this is not read ahead, and a folder's files are read ahead up to this
// much in all, so that what waits in memory stays small whatever a folder holds.
constexpr std::size_t kReadAheadFileAtMost = 256 * 1024;
constexpr std::size_t kReadAheadFolderAtMost = 2 * 1024 * 1024;
// Folders read ahead of the one being converted at most.
constexpr std::size_t kFoldersReadAhead = 3;

// The folder of a data set as the scan lists it (with its trailing separator), without the
// separator, as the run names the folder it converts.
inline std::string DataSetFolder(const std::string& listed) {
  return listed.substr(0, listed.size() - 1);
}

// Reads the files of data-set folders into the run's read-ahead (ReadAhead), on a thread of its
// own, a few folders before the run converts them, so that the thread that converts does not
// wait for them to be opened and read. For each folder asked for, in the order asked: its stamp
// is taken, what the run's listings keep of it is dropped and it is listed anew, as when its
// conversion begins, and its regular files are read (those `names` find, letter case aside, or
// every one when `names` is empty), each kept with the stamp of the open it was read through.
// Reading ahead changes nothing on the drive; a failure to list or read is left for the
// conversion to meet itself, and the file it hit is not kept, nor one whose stamp the open
// cannot tell.
//
// The conversion of a folder then begins with Take: its listing is the one its conversion took,
// and each file read ahead stands for the folder's file once the read-ahead finds it still with
// its stamp when a step reads it (see ReadAhead); one changed since is read again.
class FolderReadAhead {
 public:
  // Its thread is started through `threads`, which must have joined it before this goes; asked
  // to stop, it finishes the folder it is reading. `times`, when given, is told how the reading
  // and the waiting go.
  FolderReadAhead(FolderListingCache& listings, ReadAhead& into, std::vector<std::string> names,
                  RunThreads& threads, WaitTimes* times = nullptr);
  // Drops what is kept.
  ~FolderReadAhead();
  FolderReadAhead(const FolderReadAhead&) = delete;
  FolderReadAhead& operator=(const FolderReadAhead&) = delete;

  // Asks for `folder` (without its trailing separator) to be read ahead.
  void Request(const std::string& folder);
  // The conversion of `folder` begins: true when it was read ahead and still has the stamp it
  // had then; otherwise false, and nothing is kept for it (its conversion begins as without
  // reading ahead). A folder being read is waited for; one not yet begun is given up.
  bool Take(const std::string& folder);

 private:
  enum class State { kWaiting, kReading, kDone };
  struct Task {
    std::string folder;
    State state = State::kWaiting;
    // The folder's stamp from before it was listed; none when reading ahead failed.
    std::optional<FileStamp> stamp;
  };

  void Work();
  void RequestStop();
  // Lists `folder` and keeps its files; gives the stamp taken before, or nothing on a failure.
  std::optional<FileStamp> ReadFolder(const std::string& folder);

  FolderListingCache& listings_;
  ReadAhead& into_;
  std::vector<std::string> names_;
  WaitTimes* times_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
};

}  // namespace v4
