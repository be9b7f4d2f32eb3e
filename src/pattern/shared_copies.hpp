#pragma once

#include <optional>

#include "pattern/recovery.hpp"
#include "state/conversion_state.hpp"

namespace v4 {

inline constexpr const char* kKishituName = "KISHITU.TXT";
inline constexpr const char* kXkishituName = "XKISHITU.TXT";
inline constexpr const char* kElementFileName = "KSPAT.DAT";
inline constexpr const char* kControlFileName = "KSPCNTL.DAT";

// The in-memory copies of the shared files, read when first needed: an unfinished change that
// an earlier run left is settled first. An absent file counts as empty.
SharedCopies& EnsureSharedCopies(ConversionState& state);

// Called before each data set: drops the in-memory copies when a shared file no longer has the
// size they have (someone else changed it) or a journal is left, so that they
// are read anew when next needed. While the copies hold changes not yet written (or being
// written) nothing is checked.
void CheckSharedCopies(ConversionState& state);

// Takes the writes of `unit` (files of the copies, each with the length of its head and what
// follows it) into the in-memory copies, and writes them as one unit: at once, or, while a
// data set's changes are collected, together with the others. When the write fails the copies
// are dropped, to be read anew (after recovery) when next needed.
void ApplySharedFileUnit(ConversionState& state, const SharedFileUnit& unit);

// While changes are collected, a run has them written before the data sets whose layers made
// them get their "X1.txt", by CommitSharedFileUnit, on a thread of its own: this takes what the
// copies hold that the files do not as one unit, nothing when they hold nothing or a unit taken
// before is not yet settled. Until SettleCollectedChanges tells whether the unit was
// `written`, the copies are neither checked nor written from, and the run changes no shared
// file but through the copies; a unit not written drops them.
std::optional<SharedFileUnit> TakeCollectedChanges(ConversionState& state);
void SettleCollectedChanges(ConversionState& state, bool written);

// Collects the changes of the shared files that one data set's layers make (or a run's data
// sets until they are flushed), so that they are written as one change, each file from the
// first byte that changed: Write writes them.
// WriteAfterFailure, for a data set that fails before, writes what was collected up to then, as
// if each change had been written when it was made; when even that fails it drops the copies
// and lets the failure that came first stand. A collection inside another one leaves the
// writing to the outer one.
class SharedChangeCollection {
 public:
  explicit SharedChangeCollection(ConversionState& state);
  ~SharedChangeCollection();
  SharedChangeCollection(const SharedChangeCollection&) = delete;
  SharedChangeCollection& operator=(const SharedChangeCollection&) = delete;

  void Write();
  void WriteAfterFailure() noexcept;

 private:
  ConversionState& state_;
  bool collecting_;  // false once written, or when an enclosing collection collects already
};

}  // namespace v4
