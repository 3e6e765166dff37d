// Coordinate helpers the raster and image members share: viewport-relative
// coordinates to absolute ones, held far from the integer limits.
#pragma once

#include <algorithm>

#include "base/numbers.h"

namespace display::detail {

inline int roundCoord(double v) {
    return num::roundToInt32(v);
}

// Coordinates are held within this distance of the screen: every pixel that far
// out is off the screen anyway, and sums with the viewport origin cannot overflow.
constexpr int kFarAway = 1 << 24;

// The absolute screen coordinate of a viewport-relative one. Whole numbers,
// which is what nearly every caller passes, skip the rounding.
inline int toAbs(double v, int origin) {
    if (v >= -kFarAway && v <= kFarAway) {
        const int whole = static_cast<int>(v);
        if (static_cast<double>(whole) == v) {
            return whole + origin;
        }
    }
    return std::clamp(num::roundToInt32(v), -kFarAway, kFarAway) + origin;
}

}  // namespace display::detail
