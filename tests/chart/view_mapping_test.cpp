// The view mapping on its own: picture points and dot radii from a chart
// model, with the flip and the far pans that overflow 32 bits.
#include "chart/view_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace chart {
namespace {

ChartModel twoStars() {
    ChartModel c;
    c.starCount = 2;
    c.stars = {StarRecord{}, StarRecord{1000, 2000, 60, 1}, StarRecord{1100, 1900, 120, 1}};
    c.viewScale = 0.1f;
    c.viewCentreX = 1000;
    c.viewCentreY = 2000;
    c.magBrightest = 60;
    c.magFaintest = 120;
    c.magLimit = 120;
    return c;
}

TEST(ViewMapping, StarsMapAboutTheViewCentreAndTurnWithTheFlip) {
    ChartModel c = twoStars();
    EXPECT_EQ(mapStar(c, 1, 1).x, kViewCentreX);
    EXPECT_EQ(mapStar(c, 1, 1).y, kViewCentreY);
    EXPECT_EQ(mapStar(c, 2, 1).x, kViewCentreX + 10);
    EXPECT_EQ(mapStar(c, 2, 1).y, kViewCentreY - 10);
    EXPECT_EQ(mapStar(c, 2, -1).x, kViewCentreX - 10);
    EXPECT_EQ(mapStar(c, 2, -1).y, kViewCentreY + 10);
    // A centre panned to the far end of the range: the offset is taken in 64
    // bits and the point saturates instead of wrapping.
    c.viewCentreX = std::numeric_limits<std::int32_t>::min();
    c.viewScale = 1.0e6f;
    EXPECT_EQ(mapStar(c, 1, 1).x, std::numeric_limits<std::int32_t>::max());
}

TEST(ViewMapping, RadiiRunFromTwoAtTheLimitToTenAtTheBrightest) {
    ChartModel c = twoStars();
    const float perMag = radiusPerMagFor(c.magLimit, c.magBrightest);
    EXPECT_EQ(starRadius(c, 1, perMag), 10);
    EXPECT_EQ(starRadius(c, 2, perMag), 2);
    // Unmeasured stars are drawn as the faintest.
    c.stars[1].mag = 0;
    EXPECT_EQ(starRadius(c, 1, perMag), 2);
    // One magnitude everywhere: every drawn star has the radius of the limit.
    EXPECT_EQ(radiusPerMagFor(80, 80), 0.0f);
    EXPECT_EQ(radiusOf(80, 80, 0.0f), 2);
    // Halves round to the even neighbour.
    EXPECT_EQ(roundPixel(2.5f), 2);
    EXPECT_EQ(roundPixel(3.5f), 4);
    EXPECT_EQ(roundPixel(-2.5f), -2);
}

// The pixel rounding is num::roundToInt32's on every kind of value: each half
// and its neighbours either side, whole binades of floats bit by bit, both
// ends of the short range and beyond it, zeros, infinities and NaN.
TEST(ViewMapping, PixelRoundingIsTheNearestWithHalvesToEven) {
    long long checked = 0;
    long long wrong = 0;
    const auto check = [&](float v) {
        ++checked;
        if (roundPixel(v) != num::roundToInt32(static_cast<double>(v))) {
            if (++wrong <= 5) {
                ADD_FAILURE() << "roundPixel(" << v << ") = " << roundPixel(v);
            }
        }
    };
    // Every half from -70000.5 to 70000.5, and the floats next to it.
    for (int k = -70001; k <= 70000; ++k) {
        const float half = static_cast<float>(k) + 0.5f;
        check(half);
        check(std::nextafter(half, -1e30f));
        check(std::nextafter(half, 1e30f));
    }
    // Every float of the binade most picture coordinates fall in, [256, 512),
    // and of its negative.
    for (const float start : {256.0f}) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &start, sizeof bits);
        for (std::uint32_t m = 0; m < (1u << 23); ++m) {
            const std::uint32_t b = bits + m;
            float v = 0.0f;
            std::memcpy(&v, &b, sizeof v);
            check(v);
            check(-v);
        }
    }
    // Random floats over the short range and past it.
    std::mt19937 random(2718);
    std::uniform_real_distribution<float> within(-4194304.0f, 4194304.0f);
    std::uniform_real_distribution<float> past(-1e10f, 1e10f);
    for (int k = 0; k < 200000; ++k) {
        check(within(random));
        check(past(random));
    }
    for (const float edge : {4194303.5f, -4194303.5f, 4194303.75f, -4194303.25f, 4194304.0f,
                             -4194304.0f, 4194305.0f, 0.0f, -0.0f, 1e-45f, -1e-45f,
                             std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()}) {
        check(edge);
    }
    EXPECT_EQ(wrong, 0) << "of " << checked;
}

}  // namespace
}  // namespace chart
