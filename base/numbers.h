// Float-to-integer conversions used throughout both programs.
//
// Every conversion rounds to the nearest integer with halves going to the even
// neighbour (or rounds down where a caller asks for floor), and saturates into
// the target range. NaN converts to 0, infinities to the range limits, so no
// conversion is ever undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace num {

namespace detail {

template <typename Int>
Int saturate(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (v <= lo) {
        return std::numeric_limits<Int>::min();
    }
    if (v >= hi) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(v);
}

// Round half to even without depending on the floating-point environment.
inline double roundHalfEven(double v) {
    if (!std::isfinite(v)) {
        return v;
    }
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5) {
        return f + 1.0;
    }
    if (diff < 0.5) {
        return f;
    }
    // Exactly half way: pick the even neighbour.
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

}  // namespace detail

inline std::int16_t roundToInt16(double v) {
    return detail::saturate<std::int16_t>(detail::roundHalfEven(v));
}
inline std::int32_t roundToInt32(double v) {
    return detail::saturate<std::int32_t>(detail::roundHalfEven(v));
}
inline int roundToInt(double v) { return roundToInt32(v); }

inline std::int16_t floorToInt16(double v) {
    return detail::saturate<std::int16_t>(std::floor(v));
}
inline std::int32_t floorToInt32(double v) {
    return detail::saturate<std::int32_t>(std::floor(v));
}

// Saturating narrowing of wide integers.
inline std::int16_t clampToInt16(long long v) {
    if (v < std::numeric_limits<std::int16_t>::min()) {
        return std::numeric_limits<std::int16_t>::min();
    }
    if (v > std::numeric_limits<std::int16_t>::max()) {
        return std::numeric_limits<std::int16_t>::max();
    }
    return static_cast<std::int16_t>(v);
}
inline std::int32_t clampToInt32(long long v) {
    if (v < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (v > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(v);
}

}  // namespace num
