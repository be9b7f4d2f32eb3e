#pragma once

#include <string>

namespace v4 {

// The third-level grid square code of a point given in degrees, minutes and seconds (8 digits
// for points in Japan); "00000000" when the latitude or the longitude is 0.
std::u16string GridSquareCode(float latitude_degrees, float latitude_minutes,
                              float latitude_seconds, float longitude_degrees,
                              float longitude_minutes, float longitude_seconds);

}  // namespace v4
