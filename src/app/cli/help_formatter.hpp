#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/cli/progress.hpp"

namespace v4 {

// CLI11's help, with the descriptions of the options lined up in terminal columns rather than
// in bytes: a Japanese label ("必須") takes two columns a character but three bytes, and would
// pull its description out of line.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool is_positional) const override {
    const std::string name =
        "  " + make_option_name(option, is_positional) + make_option_opts(option);
    const std::string description = make_option_desc(option);
    const std::size_t column = get_column_width();
    const std::size_t width = DisplayWidth(name);
    std::string text = name;
    if (!description.empty()) {
      text += width < column ? std::string(column - width, ' ') : "\n" + std::string(column, ' ');
      for (const char c : description) {
        text += c;
        if (c == '\n') text += std::string(column, ' ');
      }
    }
    return text + "\n";
  }
};

}  // namespace v4
