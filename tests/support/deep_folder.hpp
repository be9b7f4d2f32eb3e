#pragma once

#include <map>
#include <string>

namespace v4::test {

// A chain of `levels` nested folders below `parent`, each named by `name_size` times the letter
// of its level ('a', 'b', …), made one folder at a time, so that its deepest path may be longer
// than any path the system takes in one call. path() is that full path; alias() is a short
// path to the same folder (on Linux "/proc/self/fd/<n>", of a descriptor held open while the
// DeepFolder lives), so that a test reaches what is there by the ordinary means. top() is the
// first folder of the chain. The chain stays when the DeepFolder goes: remove it with
// RemoveTree. Under Wine, whose paths end where the host's do, the chain stops at about 3000
// characters, still far beyond the 260 of a Windows path in its usual form.
class DeepFolder {
 public:
  DeepFolder(const std::string& parent, int levels, int name_size);
  ~DeepFolder();
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  const std::string& path() const { return path_; }
  const std::string& alias() const { return alias_; }
  const std::string& top() const { return top_; }

 private:
  std::string path_;
  std::string alias_;
  std::string top_;
  int fd_ = -1;
};

// The files directly in `folder`, each with its bytes, however deep the folder lies.
std::map<std::string, std::string> FilesIn(const std::string& folder);

// Removes the folder `path` with everything below it, however deep; fails the test (and gives
// false) when something stays.
bool RemoveTree(const std::string& path);

}  // namespace v4::test
