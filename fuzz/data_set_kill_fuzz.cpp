// A conversion run over a tree built from the input (see data_set_tree.hpp) that is killed at
// one of its file changes, then run again to its end.
//
// The kill comes at change k of the uninterrupted run's C changes (every open for writing,
// write, sync, close, rename, delete and folder creation), k picked from the input's bytes.
// From there the tree stays as the killed process left it; nothing the process does on its
// way out reaches it.
//
// Properties: those of data_set_fuzz.cpp for the uninterrupted run; the second run ends without
// a failure, and when one run leaves no data set to be converted again, its tree is exactly the
// tree of one uninterrupted run.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "data_set_tree.hpp"
#include "io/errors.hpp"

namespace {

using v4::fuzz::Check;

// The end of the killed process: no handler of the conversion takes it for a failure.
struct Killed {};

std::map<std::string, std::string> Outcome(const v4::fuzz::MemoryFileSystem& fs) {
  std::map<std::string, std::string> tree = fs.Tree();
  for (auto it = tree.begin(); it != tree.end();) {
    it = v4::fuzz::Under(it->first, "/s") ? tree.erase(it) : std::next(it);
  }
  return tree;
}

// Bytes as C escapes, for a message.
std::string Shown(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown.push_back(static_cast<char>(c));
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = v4::fuzz::AsBytes(data, size);

  v4::fuzz::MemoryFileSystem uninterrupted;
  v4::fuzz::BuildTree(uninterrupted, input);
  unsigned long changes = 0;
  uninterrupted.beforeChange = [&](const std::string& path) {
    Check(v4::fuzz::Under(path, "/d") || v4::fuzz::Under(path, v4::fuzz::kNew),
          "a run writes only on the drive and in the new pattern directory");
    ++changes;
  };
  try {
    if (!v4::fuzz::RunConversion(uninterrupted)) return 0;
  } catch (const v4::ConversionError& error) {
    // A run that fails is not taken further: what a second run makes of it is not one run.
    v4::fuzz::Reported(error);
    return 0;
  }
  if (changes == 0) return 0;
  // A data set that one run leaves to be found again (its layers gave an "X1.txt" with no
  // record) is converted by every run, with the code lists as they stand then, so no run's tree
  // is the tree of one run. The killed run and its rerun must still end as runs do.
  const bool converts_all = !v4::fuzz::FindsDataSets(uninterrupted);
  std::uint64_t hash = 1469598103934665603u;
  for (unsigned char byte : input) hash = (hash ^ byte) * 1099511628211u;
  unsigned long kill_at = 1 + static_cast<unsigned long>(hash % changes);
  // V4_FUZZ_KILL_AT=k kills at change k instead (when the run makes as many), to replay one
  // input at every change.
  if (const char* forced = std::getenv("V4_FUZZ_KILL_AT")) {
    kill_at = std::strtoul(forced, nullptr, 10);
    if (kill_at < 1 || kill_at > changes) return 0;
  }
  if (std::getenv("V4_FUZZ_VERBOSE") != nullptr) {
    std::fprintf(stderr, "killed at change %lu of %lu\n", kill_at, changes);
  }

  v4::fuzz::MemoryFileSystem fs;
  v4::fuzz::BuildTree(fs, input);
  unsigned long made = 0;
  fs.beforeChange = [&](const std::string&) {
    if (++made == kill_at) {
      fs.frozen = true;
      throw Killed{};
    }
  };
  try {
    v4::fuzz::RunConversion(fs);
  } catch (const Killed&) {
  } catch (const v4::ConversionError& error) {
    // The kill ended a call that then failed on a tree it could no longer change.
    v4::fuzz::Reported(error);
  }
  Check(fs.frozen, "the run is killed before its end");
  fs.frozen = false;
  fs.beforeChange = nullptr;
  try {
    v4::fuzz::RunConversion(fs);
  } catch (const v4::ConversionError& error) {
    std::fprintf(stderr, "after a kill at change %lu of %lu: %s\n", kill_at, changes, error.what());
    Check(false, "the run after a kill ends as the uninterrupted one");
  }
  if (!converts_all) return 0;
  const std::map<std::string, std::string> expected = Outcome(uninterrupted);
  const std::map<std::string, std::string> actual = Outcome(fs);
  for (const auto& [path, content] : expected) {
    auto found = actual.find(path);
    if (found == actual.end() || found->second != content) {
      std::fprintf(stderr, "after a kill at change %lu of %lu: %s %s\n", kill_at, changes,
                   path.c_str(), found == actual.end() ? "is missing" : "differs");
      if (found != actual.end() && std::getenv("V4_FUZZ_VERBOSE") != nullptr) {
        std::fprintf(stderr, "  one run: %s\n  killed and run again: %s\n", Shown(content).c_str(),
                     Shown(found->second).c_str());
      }
    }
  }
  for (const auto& [path, content] : actual) {
    if (expected.count(path) == 0) {
      std::fprintf(stderr, "after a kill at change %lu of %lu: %s is left\n", kill_at, changes,
                   path.c_str());
    }
  }
  Check(actual == expected, "after a kill and a second run the tree is that of one run");
  return 0;
}
