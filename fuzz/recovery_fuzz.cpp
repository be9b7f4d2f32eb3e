// The unit of the shared reference files and its recovery. Byte 1 of the input picks
// what is tried; the rest is split into parts (see fuzz_support.hpp).
//
// Byte 1 even: a pattern directory as an earlier run may have left it. Part 1 is the journal
// "V4CONVERT.JNL" (absent when empty; of either form: the "write" lines that keep each
// file's head, or the "rename" lines of the earlier form), parts 2 to 6 the temporary files of
// the earlier form ("XKISHITU.TMP", "KISHITU.TXT.v4new", "KSPAT.DAT.v4new", "KSPCNTL.DAT.v4new")
// and the journal's ("V4CONVERT.JNL.TMP"), parts 7 to 10 the shared files themselves. Recovery
// either fails with a ConversionError or leaves neither a journal nor a temporary file; it
// writes nowhere else, and a second recovery changes nothing.
//
// Byte 1 odd: a unit of the four shared files, cut short. Parts 1 to 4 are their contents
// before, parts 5 to 8 after (a file without a new content takes no part in the unit), and
// byte 2 the number of file changes the run gets through before it ends as at a power cut.
// Each file keeps the bytes it has in common with its new content, fewer by byte 3 of the
// input when that is not 0 (so the unit also rewrites bytes that stay the same).
// After recovery the files are all as before or all as after.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "io/errors.hpp"
#include "memory_file_system.hpp"
#include "pattern/recovery.hpp"

namespace {

using v4::fuzz::Check;

constexpr const char* kDirectory = "/p/new/";
constexpr const char* kShared[] = {"XKISHITU.TXT", "KISHITU.TXT", "KSPAT.DAT", "KSPCNTL.DAT"};

// The end of a run at a power cut: no handler of the conversion takes it for a failure.
struct PowerCut {};

void CheckNoneLeft(v4::fuzz::MemoryFileSystem& fs) {
  Check(fs.Content(std::string(kDirectory) + v4::kJournalName) == nullptr,
        "a recovery leaves no journal");
  Check(fs.Content(std::string(kDirectory) + v4::kJournalTemporaryName) == nullptr,
        "a recovery leaves no journal's temporary");
  for (const char* name : v4::kUnitTemporaryNames) {
    Check(fs.Content(std::string(kDirectory) + name) == nullptr,
          "a recovery leaves no temporary file");
  }
}

void RecoverLeftState(const std::vector<std::string_view>& parts) {
  auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };
  v4::fuzz::MemoryFileSystem fs;
  fs.AddDirectory(kDirectory);
  fs.AddFile("/p/outside.txt", "outside");
  std::vector<std::string> names = {v4::kJournalName};
  for (const char* name : v4::kUnitTemporaryNames) names.push_back(name);
  names.push_back(v4::kJournalTemporaryName);
  for (const char* name : kShared) names.push_back(name);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!part(i).empty()) fs.AddFile(kDirectory + names[i], std::string(part(i)));
  }
  fs.beforeChange = [](const std::string& path) {
    Check(path.rfind(kDirectory, 0) == 0, "a recovery changes only the pattern directory");
  };
  v4::ConversionState state(fs);
  state.newPatternDir = kDirectory;
  try {
    v4::RecoverSharedFiles(state);
  } catch (const v4::ConversionError&) {
    return;
  }
  CheckNoneLeft(fs);
  Check(fs.Content("/p/outside.txt") != nullptr, "a recovery leaves other folders alone");
  const std::map<std::string, std::string> recovered = fs.Tree();
  v4::RecoverSharedFiles(state);
  Check(fs.Tree() == recovered, "a second recovery changes nothing");
}

std::size_t CommonPrefixLength(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

void CutShortChange(const std::vector<std::string_view>& parts, unsigned changes,
                    unsigned fewer_kept) {
  auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };
  v4::fuzz::MemoryFileSystem fs;
  fs.AddDirectory(kDirectory);
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> after;
  v4::SharedFileUnit unit;
  unit.description = "a change";
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string path = std::string(kDirectory) + kShared[i];
    if (!part(i).empty()) fs.AddFile(path, std::string(part(i)));
    before[path] = std::string(part(i));
    after[path] = std::string(part(i));
    if (!part(4 + i).empty()) {
      after[path] = std::string(part(4 + i));
      std::size_t head = CommonPrefixLength(before[path], after[path]);
      head -= std::min<std::size_t>(head, fewer_kept);
      unit.writes.push_back({path, head, after[path].substr(head)});
    }
  }
  unsigned made = 0;
  fs.beforeChange = [&](const std::string& path) {
    Check(path.rfind(kDirectory, 0) == 0, "a change writes only the pattern directory");
    if (made++ == changes) throw PowerCut{};
  };
  v4::ConversionState state(fs);
  state.newPatternDir = kDirectory;
  bool cut = false;
  try {
    v4::CommitSharedFileUnit(state, unit);
  } catch (const PowerCut&) {
    cut = true;
  }
  fs.beforeChange = [](const std::string& path) {
    Check(path.rfind(kDirectory, 0) == 0, "a recovery changes only the pattern directory");
  };
  v4::RecoverSharedFiles(state);
  CheckNoneLeft(fs);
  auto now = [&](const std::string& path) {
    const std::string* content = fs.Content(path);
    return content != nullptr ? *content : std::string();
  };
  bool all_before = true;
  bool all_after = true;
  for (const auto& [path, content] : before) all_before = all_before && now(path) == content;
  for (const auto& [path, content] : after) all_after = all_after && now(path) == content;
  Check(all_before || all_after, "after recovery the files are all as before or all as after");
  Check(cut || all_after, "a change that is not cut short is made");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  if (data[0] % 2 == 0) {
    RecoverLeftState(v4::fuzz::SplitParts(v4::fuzz::AsBytes(data + 2, size - 2)));
  } else {
    CutShortChange(v4::fuzz::SplitParts(v4::fuzz::AsBytes(data + 3, size - 3)), data[1], data[2]);
  }
  return 0;
}
