#pragma once

#include <functional>
#include <string>

namespace v4::window {

// What a view shows of a text too wide for its place, decided here for every view: the view
// only measures (`fits` tells whether a text, UTF-8, fits the place) and shows the whole text
// as the control's tooltip whenever the shown one differs.

// Tells whether `text` fits.
using FitsWidth = std::function<bool(const std::string& text)>;

// A folder path of the drive list: shortened at its start, where paths on one machine look
// alike, so that the end that tells them apart stays ("…/site2"). The cut is moved on to the
// next separator when one is left, so that no folder name shows only in part.
std::string PathFittingAtStart(const std::string& path, const FitsWidth& fits);

// The message line: a message too long for it keeps its words and is shortened in the first
// path it quotes ("…"), as PathFittingAtStart does, so that what it says, such as the wait for
// another conversion, is never cut off; only a message without such a path, or one whose words
// alone do not fit, is cut at its end.
std::string MessageFitting(const std::string& text, const FitsWidth& fits);

// The ellipsis these put where they cut (UTF-8).
inline constexpr const char* kEllipsis = "\u2026";

}  // namespace v4::window
