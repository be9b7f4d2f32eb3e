#pragma once

#include <optional>
#include <ostream>

#include "app/window/qt/translation.hpp"

namespace v4::window {

// The window's command line, answered before the window is made, so that it needs no display:
// --help and --version print on `out` and end the program, in the style of v4convert-cli. The
// toolkit's own arguments (-platform, -style ...) are left to it.
//
// The exit status when the program ends here, or nothing when the window is to start.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv,
                                     const WindowTranslation& translation, std::ostream& out,
                                     std::ostream& err);

}  // namespace v4::window
