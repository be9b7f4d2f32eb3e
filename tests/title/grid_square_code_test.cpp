#include "convert/title/grid_square_code.hpp"

#include <gtest/gtest.h>

#include "io/encoding.hpp"

namespace v4 {
namespace {

TEST(GridSquareCode, GivesTheThirdLevelCodeOfAPoint) {
  struct Case {
    float latitude[3];
    float longitude[3];
    const char* expected;
  } cases[] = {
      {{35, 40, 52}, {139, 46, 0}, "53394611"},
      {{34, 41, 37}, {135, 30, 8}, "52350430"},
      {{43, 3, 41.5f}, {141, 21, 15}, "64414278"},
      // A point on the corner of a square: each part is a whole number without leading zeros.
      {{36, 0, 0}, {140, 0, 0}, "54400000"},
      {{35, 40, 0}, {139, 0, 0}, "53394000"},
      // Single-precision seconds (52.3 is held as 52.2999992…) give the same square.
      {{35, 40, 52.3f}, {139, 46, 0.1f}, "53394611"},
      // A latitude or a longitude of 0 gives zeros, whatever the other one is.
      {{0, 0, 0}, {139, 46, 0}, "00000000"},
      {{35, 40, 52}, {0, 0, 0}, "00000000"},
      // Points south of the equator keep their signs in each part.
      {{-35, 0, 0}, {139, 0, 0}, "-5239-4000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToUtf8(GridSquareCode(c.latitude[0], c.latitude[1], c.latitude[2], c.longitude[0],
                                        c.longitude[1], c.longitude[2])),
              c.expected)
        << c.expected;
  }
}

}  // namespace
}  // namespace v4
