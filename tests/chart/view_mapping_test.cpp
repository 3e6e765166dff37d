// The view mapping on its own: picture points and dot radii from a chart
// model, with the flip and the far pans that overflow 32 bits.
#include "chart/view_mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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

}  // namespace
}  // namespace chart
