#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "io/file_system.hpp"
#include "tables/code_list.hpp"

namespace v4 {

// The reference files of a run (the code lists and title lists of the pattern-data
// directories, the settings files), each read once and held for as long as it stays the same
// file with the same stamp (FileSystem::StampOf). Before a held content is given, the file's
// stamp is taken again: a file that someone changed, or replaced by a rename, since it was read
// is read anew, and a file system that tells no stamp has every file read anew each time, as
// if nothing were held. A content is held only when the file kept its stamp while it was read,
// so a change made during the read is never taken for the file as it stands afterwards.
//
// Once a run begins rounds (NextRound, which it calls as it begins each data set), a content
// whose stamp was compared in the current round is given without taking the stamp again: a file
// is compared at most once per data set, and someone else's change is seen from the next data
// set on. Without rounds every lookup compares.
//
// What is held is an immutable snapshot shared with whoever asked for it. One holder serves the
// whole run: the contexts of a parallel run share it, and its calls may come from several
// threads at once. Reading is done outside its lock, so threads that need different lists read
// them at the same time.
//
// The names of a step are resolved (letter case aside) by the step as before; the holder keys
// what it holds by the resolved path and by what was read from it (the type of the content and
// the kind, such as a code list's layout).
class ReferenceFiles final : public CodeListCache {
 public:
  // The content `read` gives for the file at `existing` (an already resolved path), held under
  // `kind`. `read` is called when nothing is held for the file as it is now; what it throws
  // is thrown and nothing is held.
  template <class Content>
  std::shared_ptr<const Content> Kept(FileReader& fs, const std::string& existing,
                                      std::string_view kind, const std::function<Content()>& read) {
    std::shared_ptr<const void> content = HeldContent(
        fs, existing, Key(existing, typeid(Content), kind),
        [&] { return std::shared_ptr<const void>(std::make_shared<const Content>(read())); });
    return std::static_pointer_cast<const Content>(content);
  }

  // A code list as CodeList reads it.
  std::shared_ptr<const CodeListContent> Content(FileReader& fs, const std::string& existing,
                                                 const CodeListLayout& layout) override;

  // The run changed the file at `existing` itself: what is held for it is given up, so the next
  // lookup reads it as it stands now even where its stamp could not tell the change.
  void Forget(const std::string& existing);

  // Begins the next round of comparisons (see above).
  void NextRound();

 private:
  struct Entry {
    FileStamp stamp;
    std::shared_ptr<const void> content;
    // The round in which the stamp was last compared with the file's (0: none).
    std::uint64_t checkedIn = 0;
  };

  static std::string Key(const std::string& existing, const std::type_info& type,
                         std::string_view kind);
  std::shared_ptr<const void> HeldContent(FileReader& fs, const std::string& existing,
                                          const std::string& key,
                                          const std::function<std::shared_ptr<const void>()>& read);

  std::mutex mutex_;
  // By key; the key begins with the path and a NUL, so the entries of one file stand together.
  std::map<std::string, Entry, std::less<>> entries_;
  std::uint64_t round_ = 0;
};

}  // namespace v4
