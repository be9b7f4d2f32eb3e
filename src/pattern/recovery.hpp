#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/conversion_state.hpp"

namespace v4 {

// A unit: the writes of several shared reference files of state.newPatternDir that must happen
// as one: after a crash at any moment, either all of them are as before or all as after.
//
// A write keeps its file's unchanged head and writes only what follows it, so an append stays
// an append and an insertion writes the file from the first byte that moves. First the journal
// of the unit ("V4CONVERT.JNL") is made durable: for each file the length of its head and the
// bytes that follow it. It is written under a temporary name, synced and renamed, so it exists
// only whole; from the moment its name is durable (the folder synced) the unit counts as made.
// Then each file is cut behind its head and its new end written and synced, and the journal is
// deleted. The heads are never written, so RecoverSharedFiles can write the journaled ends once
// more, which gives the same files however far the interrupted writing got.
struct SharedFileWrite {
  std::string target;    // the path of the file it changes (or creates)
  std::size_t head = 0;  // how many of its bytes stay; 0 replaces the whole content
  std::string bytes;     // what follows the head, up to the file's new end
};

struct SharedFileUnit {
  std::string description;  // one line, for whoever finds an unfinished journal
  std::vector<SharedFileWrite> writes;
};

// The names the units use in state.newPatternDir: the journal and its temporary name.
// kUnitTemporaryNames are the temporary files of the earlier form of a unit, which wrote each
// file whole under such a name and renamed it over the file; a journal of that form that a
// killed run left is still finished, and RecoverSharedFiles removes those files (and the
// journal's temporary) when no journal exists.
// They are fixed names, which is safe only because one conversion at a time holds the pattern
// directory (from before start-up recovers until its run ends): no other process writes,
// renames or removes them meanwhile.
inline constexpr const char* kJournalName = "V4CONVERT.JNL";
inline constexpr const char* kJournalTemporaryName = "V4CONVERT.JNL.TMP";
inline constexpr const char* kUnitTemporaryNames[] = {"XKISHITU.TMP", "KISHITU.TXT.v4new",
                                                      "KSPAT.DAT.v4new", "KSPCNTL.DAT.v4new"};

// Writes the unit as described above. A failure throws ConversionError; a failure before the
// journal exists leaves every shared file as it was, one after it leaves the journal for the
// recovery to finish. It uses the context's file system and pattern directory only, so a run
// may write a unit on a thread of its own.
void CommitSharedFileUnit(const DataSetContext& state, const SharedFileUnit& unit);

// The files a journal (its bytes, read from `path`) changes, by their names in the pattern
// directory, each with the length of its head (0 for the renames of the earlier form). A
// malformed journal fails naming it.
std::vector<std::pair<std::string, std::int64_t>> JournalTargets(const std::string& path,
                                                                 std::string_view bytes);

// Finishes or undoes a unit of the shared reference files of state.newPatternDir that an
// earlier run left unfinished. A file that is shorter than the head the journal keeps of it was
// changed since by something else: nothing is guessed, the recovery fails naming it. Start-up calls
// it before the tables are loaded, and the layer conversion before it reads the shared files.
void RecoverSharedFiles(ConversionState& state);

}  // namespace v4
