#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace v4 {

// The one progress line of the command line on a terminal: each Show redraws it in place, cut
// to the terminal's width, and Clear removes it before anything else is printed there. A line
// that is not enabled prints nothing at all.
class ProgressLine {
 public:
  ProgressLine(std::ostream& out, bool enabled);

  bool enabled() const { return enabled_; }
  // Redraws the line with `head` and then as much of the end of `folder` as the width leaves;
  // a redraw less than a tenth of a second after the last is left out unless `now` is true,
  // so that a fast scan does not flood the terminal.
  void Show(const std::string& head, const std::string& folder, bool now);
  void Clear();

 private:
  std::ostream& out_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

// The heads of the line, which the folder follows:
// "searching: 120 folders, 4 data sets · 0:03 · " and "2 of 10 done · 0:12 · converting ".
std::string SearchProgressHead(std::size_t folders, std::size_t found, double seconds);
std::string ConversionProgressHead(std::size_t done, std::size_t found, double seconds);

// The columns a terminal gives UTF-8 text (East Asian wide characters take two).
std::size_t DisplayWidth(std::string_view utf8);
// The text cut to `columns`: a longer one keeps its end (where a path names its folder) behind
// "…".
std::string FitToColumns(const std::string& utf8, std::size_t columns);

}  // namespace v4
