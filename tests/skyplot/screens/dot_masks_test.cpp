// The dot mask table compiled in is the one the display's own drawing makes
// now: a change to the circle or the fill cannot leave a stale table.
#include "skyplot/screens/dot_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <span>
#include <vector>

#include "display/headless.h"
#include "skyplot/screens/dot_mask_build.h"

namespace skyplot {
namespace {

bool sameBoxes(std::span<const display::Box> table, const std::vector<display::Box>& built) {
    return std::equal(table.begin(), table.end(), built.begin(), built.end(),
                      [](const display::Box& a, const display::Box& b) {
                          return a.top == b.top && a.bottom == b.bottom && a.left == b.left &&
                                 a.right == b.right;
                      });
}

TEST(DotMasks, CompiledTableIsTheDrawingOfEveryRadius) {
    int valid = 0;
    for (int r = 0; r <= 24; ++r) {
        const BuiltDotMask built = buildDotMask(r);
        const DotMask& table = filledDotMask(r);
        EXPECT_EQ(table.valid, built.valid) << r;
        EXPECT_EQ(table.reach, built.reach) << r;
        EXPECT_TRUE(sameBoxes(table.clearedBoxes, built.cleared)) << r;
        EXPECT_TRUE(sameBoxes(table.paintedBoxes, built.painted)) << r;
        valid += table.valid ? 1 : 0;
    }
    // The chart's radii 2 to 10 are all drawn by their masks.
    for (int r = 2; r <= 10; ++r) {
        EXPECT_TRUE(filledDotMask(r).valid) << r;
    }
    EXPECT_GE(valid, 9);
    EXPECT_FALSE(filledDotMask(25).valid);
    EXPECT_FALSE(filledDotMask(-1).valid);
}

// A screen covered with every colour in a pattern without symmetry.
void fillPattern(display::Display& screen) {
    std::vector<std::uint8_t>& page = screen.pageForTest(0);
    for (std::size_t i = 0; i < page.size(); ++i) {
        const std::size_t x = i % 640;
        const std::size_t y = i / 640;
        page[i] = static_cast<std::uint8_t>((x * 7 + y * 3 + (x * y) / 5) % 16);
    }
}

// The stamper's word path gives what the row boxes give: every radius (with
// ones outside the table and without a valid mask), at positions inside the
// screen, across and near each edge (within 24 pixels of the right one) and
// at the ends of the int range, on a patterned screen, dots drawn over each
// other; with and without a viewport.
TEST(DotMasks, StamperMatchesTheRowBoxes) {
    std::vector<int> xs = {-2147483647 - 1, -12, -1, 0, 1, 2, 10, 11, 12, 300};
    for (int x = 600; x <= 652; ++x) {
        xs.push_back(x);
    }
    xs.push_back(2147483647);
    const std::vector<int> ys = {-2147483647 - 1, -11, 0, 1, 10, 11, 12, 240,
                                 466, 467, 468, 469, 470, 478, 479, 480, 2147483647};
    display::HeadlessBackend backendA;
    display::HeadlessBackend backendB;
    display::Display stamped(backendA, display::ScreenMode::Chart);
    display::Display boxed(backendB, display::ScreenMode::Chart);
    for (const bool viewport : {false, true}) {
        SCOPED_TRACE(viewport ? "viewport" : "whole screen");
        for (display::Display* d : {&stamped, &boxed}) {
            fillPattern(*d);
            if (viewport) {
                d->setViewport(20, 30, 600, 400);
            }
        }
        const DotStamper dots(stamped);
        for (int r = -1; r <= 26; ++r) {
            for (int y : ys) {
                for (int x : xs) {
                    ASSERT_EQ(dots.draw(x, y, r), drawFilledDotBySpans(boxed, x, y, r))
                        << "radius " << r << " at " << x << "," << y;
                }
            }
            ASSERT_EQ(stamped.page(0), boxed.page(0)) << "radius " << r;
        }
    }
}

}  // namespace
}  // namespace skyplot
