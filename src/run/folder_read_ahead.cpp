/*
 * Reads folders on a second thread while another converts. Request queues a folder, Work picks the
 * first one waiting, reads it through ReadFolder with the mutex released and marks it done, and
 * Take removes it from the queue and decides by its stamp whether what was read may be used. The
 * mutex guards the queue and the stop flag, and one condition variable wakes both sides.
 */
#include "run/folder_read_ahead.hpp"

#include <algorithm>
#include <utility>

#include "io/file_names.hpp"

namespace v4 {

FolderReadAhead::FolderReadAhead(FolderListingCache& listings, ReadAhead& into,
                                 std::vector<std::string> names, RunThreads& threads,
                                 WaitTimes* times)
    : listings_(listings), into_(into), names_(std::move(names)), times_(times) {
  // Started in the body, when the mutex, the queue and the flag, which Work uses at once, are
  // constructed.
  threads.Start([this] { Work(); }, [this] { RequestStop(); });
}

FolderReadAhead::~FolderReadAhead() { into_.DiscardAll(); }

void FolderReadAhead::RequestStop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void FolderReadAhead::Request(const std::string& folder) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(Task{folder, State::kWaiting, std::nullopt});
  }
  changed_.notify_all();
}

bool FolderReadAhead::Take(const std::string& folder) {
  std::optional<FileStamp> stamp;
  {
    std::unique_lock lock(mutex_);
    // Searched anew at each use: a push or an erase invalidates a deque's iterators, and the wait
    // below releases the mutex.
    auto find = [&] {
      return std::find_if(tasks_.begin(), tasks_.end(),
                          [&](const Task& t) { return t.folder == folder; });
    };
    if (find() == tasks_.end()) return false;
    if (find()->state == State::kWaiting) {
      tasks_.erase(find());
      return false;
    }
    changed_.wait(lock, [&] { return find()->state == State::kDone; });
    stamp = find()->stamp;
    tasks_.erase(find());
  }
  // The first test is needed because two empty optionals compare equal: a failed reading of a
  // folder that is now gone would otherwise count as good.
  if (stamp && listings_.StampOf(folder) == stamp) return true;
  into_.Discard(folder);
  return false;
}

void FolderReadAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto waiting = tasks_.end();
    {
      WaitTimes::Timed idle(times_, Span::kReadAheadIdle);
      changed_.wait(lock, [&] {
        waiting = std::find_if(tasks_.begin(), tasks_.end(),
                               [](const Task& t) { return t.state == State::kWaiting; });
        return stopping_ || waiting != tasks_.end();
      });
    }
    // Tested before `waiting` is used, which may be the end of the queue when a stop ended the
    // wait.
    if (stopping_) return;
    // Found again by its folder afterwards: Take may erase other tasks meanwhile.
    waiting->state = State::kReading;
    const std::string folder = waiting->folder;
    lock.unlock();
    std::optional<FileStamp> stamp;
    {
      WaitTimes::Timed reading(times_, Span::kReadAheadWork);
      stamp = ReadFolder(folder);
    }
    lock.lock();
    // The state is compared too, so that a second request for the same folder, still waiting, is
    // not marked done in its place.
    auto read = std::find_if(tasks_.begin(), tasks_.end(), [&](const Task& t) {
      return t.folder == folder && t.state == State::kReading;
    });
    if (read != tasks_.end()) {
      read->stamp = stamp;
      read->state = State::kDone;
    }
    changed_.notify_all();
  }
}

std::optional<FileStamp> FolderReadAhead::ReadFolder(const std::string& folder) {
  try {
    // Taken before the listing, so that a change to the folder during the reading shows as a
    // different stamp in Take.
    std::optional<FileStamp> stamp = listings_.StampOf(folder);
    if (!stamp) return std::nullopt;
    listings_.Forget(folder);
    std::vector<std::string> paths;
    if (names_.empty()) {
      for (const DirectoryEntry& entry : listings_.List(folder)) {
        if (entry.kind == EntryKind::kFile) paths.push_back(JoinPath(folder, entry.name));
      }
    } else {
      for (const std::string& name : names_) {
        if (std::optional<std::string> found = FindFile(listings_, JoinPath(folder, name))) {
          paths.push_back(std::move(*found));
        }
      }
    }
    std::size_t kept = 0;
    for (const std::string& path : paths) {
      try {
        std::unique_ptr<InputFile> file = listings_.OpenRead(path);
        const std::int64_t size = file->Size();
        // A file over a limit is skipped and the loop goes on, since a smaller one may still fit:
        // with 1900 KiB kept, a file of 200 KiB would pass 2048 KiB and is left out, but a
        // following one of 100 KiB is kept.
        if (size < 0 || static_cast<std::size_t>(size) > kReadAheadFileAtMost ||
            kept + static_cast<std::size_t>(size) > kReadAheadFolderAtMost) {
          continue;
        }
        // Taken before the read: a change during the read gives the file a later stamp. A file
        // whose stamp cannot be told is left for its conversion.
        const std::optional<FileStamp> opened = file->Stamp();
        if (!opened) continue;
        std::string bytes = ReadRest(*file);
        // A file that is not as long as it was when opened is changing: its conversion reads it.
        if (bytes.size() != static_cast<std::size_t>(size)) continue;
        kept += bytes.size();
        into_.Keep(path, std::move(bytes), *opened);
      } catch (const std::exception&) {
        // Left for the conversion, which meets the same failure where it reads the file.
      }
    }
    return stamp;
  } catch (const std::exception&) {
    // Files kept before the failure are dropped too, so a folder is not left half read ahead.
    into_.Discard(folder);
    return std::nullopt;
  }
}

}  // namespace v4
