#pragma once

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
// size they have (someone else changed it) or an unfinished change is recorded, so that they
// are read anew when next needed.
void CheckSharedCopies(ConversionState& state);

// Writes `unit` as one change and takes the new contents into the in-memory copies. When the
// write fails the copies are dropped, to be read anew (after recovery) when next needed.
void CommitAndAdopt(ConversionState& state, const SharedFileUnit& unit);

}  // namespace v4
