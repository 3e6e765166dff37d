// The dot mask table compiled in is the one the display's own drawing makes
// now: a change to the circle or the fill cannot leave a stale table.
#include "skyplot/screens/dot_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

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

}  // namespace
}  // namespace skyplot
