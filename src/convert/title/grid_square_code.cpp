#include "convert/title/grid_square_code.hpp"

#include <cmath>
#include <limits>

#include "io/encoding.hpp"
#include "io/numeric_text.hpp"

namespace v4 {
namespace {

// A whole number written without the blank in front of positive values.
std::u16string Digits(double whole) {
  return BareNumberText(whole + 0.0);  // + 0.0 turns -0 into 0
}

}  // namespace

std::u16string GridSquareCode(float latitude_degrees, float latitude_minutes,
                              float latitude_seconds, float longitude_degrees,
                              float longitude_minutes, float longitude_seconds) {
  // Double precision from the single-precision inputs, as the old program computed it.
  double a = (double{latitude_degrees} + double{latitude_minutes} / 60.0 +
              double{latitude_seconds} / 3600.0) *
             1.5;
  double b = double{longitude_degrees} + double{longitude_minutes} / 60.0 +
             double{longitude_seconds} / 3600.0;
  if (a == 0.0 || b == 0.0) return u"00000000";

  double first = std::trunc(a);
  // The longitude's whole degrees as a 32-bit integer; the remainder keeps the sign of b.
  std::int32_t second = RoundToInteger32(std::trunc(b)) % 100;
  a = (a - std::trunc(a)) * 8.0;
  b = (b - std::trunc(b)) * 8.0;
  double third = std::trunc(a);
  double fourth = std::trunc(b);
  double fifth = std::trunc((a - third) * 10.0);
  double sixth = std::trunc((b - fourth) * 10.0);
  return Digits(first) + Digits(static_cast<double>(second)) + Digits(third) + Digits(fourth) +
         Digits(fifth) + Digits(sixth);
}

}  // namespace v4
