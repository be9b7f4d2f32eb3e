#pragma once

#include <array>
#include <string>

namespace v4 {

// The title-sheet items: item 0 to 130, part 0 to 20. The reader fills, the writer reads.
struct TitleItems {
  std::array<std::array<std::u16string, 21>, 131> cells;
  std::u16string& operator()(int item, int part = 0) {
    return cells[static_cast<std::size_t>(item)][static_cast<std::size_t>(part)];
  }
};

}  // namespace v4
