// The view mapping: where a star of the chart stands in the picture and how
// large its dot is. Pure arithmetic shared by the screen drawing and every
// export, so a star is drawn in one place whatever draws it.
#pragma once

#include <cstdint>

#include "base/numbers.h"
#include "chart/chart_model.h"

namespace chart {

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// The plot layout in picture pixels: the view centre maps to this point.
constexpr int kViewCentreX = 190;
constexpr int kViewCentreY = 256;
// Dots are drawn only strictly inside these bounds.
constexpr int kDotLeft = 10;
constexpr int kDotRight = 370;
constexpr int kDotTop = 50;
constexpr int kDotBottom = 460;
// Dot radii run from this at the magnitude limit up by radiusPerMag a tenth.
constexpr float kLimitRadius = 2.0f;

// round() of a single-precision value, to the nearest with halves to the even
// neighbour, exactly as num::roundToInt32 gives it (saturating, NaN to 0).
// Values that can be a pixel coordinate or a radius take a short exact path
// without a branch. Inline: the drawing rounds several values per star.
inline int roundPixel(float v) {
    constexpr float kShortRange = 4194304.0f;  // 2^22
    if (!(v > -kShortRange && v < kShortRange)) {
        return num::roundToInt32(static_cast<double>(v));
    }
    // Adding 1.5 * 2^52 leaves no bits below the units, so the sum is rounded
    // to a whole number as the arithmetic rounds: the nearest, halves to the
    // even neighbour. Taking it off again is exact. No branch: the halves fall
    // anywhere.
    constexpr double kRoundingShift = 6755399441055744.0;  // 1.5 * 2^52
    return static_cast<int>((static_cast<double>(v) + kRoundingShift) - kRoundingShift);
}

// The chart-unit offset of a coordinate from the view centre, scaled and
// flipped (flip is 1, or -1 for the half turn). The difference is taken in 64
// bits: after panning far, value - centre no longer fits 32 bits.
inline float scaledOffset(std::int32_t value, std::int32_t centre, float scale,
                          std::int16_t flip) {
    const std::int64_t diff = static_cast<std::int64_t>(value) - centre;
    return static_cast<float>(diff) * scale * static_cast<float>(flip);
}

// The effective magnitude: the mag, or magFaintest below 2 (unmeasured stars
// are drawn as the faintest).
inline int effectiveMagOf(int mag, int magFaintest) {
    return mag < 2 ? magFaintest : mag;
}

// 8 / (magLimit - magBrightest), so radii run from 2 at the limit to 10 at the
// brightest; 0 when the two are equal (every drawn star is at the limit).
inline float radiusPerMagFor(int magLimit, int magBrightest) {
    const int span = magLimit - magBrightest;
    return span == 0 ? 0.0f : 8.0f / static_cast<float>(span);
}

// The dot radius of effective magnitude m.
inline int radiusOf(int m, int magLimit, float radiusPerMag) {
    return roundPixel(static_cast<float>(magLimit - m) * radiusPerMag + kLimitRadius);
}

// True for a picture point strictly inside the dot window.
inline bool insideDotWindow(ScreenPoint p) {
    return p.x > kDotLeft && p.x < kDotRight && p.y > kDotTop && p.y < kDotBottom;
}

// The picture point of the star at table position index in the chart's
// current view, flipped as asked.
inline ScreenPoint mapStar(const ChartModel& c, int index, std::int16_t flip) {
    const StarRecord& st = c.stars[static_cast<std::size_t>(index)];
    const float dx = scaledOffset(st.x, c.viewCentreX, c.viewScale, flip);
    const float dy = scaledOffset(st.y, c.viewCentreY, c.viewScale, flip);
    return {roundPixel(dx + static_cast<float>(kViewCentreX)),
            roundPixel(dy + static_cast<float>(kViewCentreY))};
}

// The dot radius of the star at table position index.
inline int starRadius(const ChartModel& c, int index, float radiusPerMag) {
    const int m = effectiveMagOf(c.stars[static_cast<std::size_t>(index)].mag, c.magFaintest);
    return radiusOf(m, c.magLimit, radiusPerMag);
}

}  // namespace chart
