// The disc painted from its kept runs against the disc drawn as outlines and
// flood fills: the same pixels for every kind of disc, size, tilt and ring
// colouring, over the far secondary and field lines as a frame has them,
// near and across the viewport's edges, and over pixels of a ring's colour.
#include "accretor/disc.h"

#include <gtest/gtest.h>

#include <vector>

#include "accretor/secondary.h"
#include "support/demo_rig.h"

namespace {

using accretor::DiscShape;

// Ring colourings: quiescent, an outburst's plateau, alternating, and a step
// of the rise from the outer edge.
const std::array<std::int16_t, 10> kColourings[] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
    {2, 2, 2, 1, 1, 1, 1, 1, 1, 1},
};

DiscShape shapeOf(const accretor::AccretorState& state) {
    DiscShape shape;
    shape.systemType = state.systemType;
    shape.discRadius = state.discRadius;
    shape.aspect = static_cast<double>(state.cosIncl) * static_cast<double>(state.aspectRatio);
    shape.ringColour = state.ringColour;
    return shape;
}

// What a frame has drawn when its disc comes: the cleared viewport, the far
// secondary, and for the intermediate polars the upper field lines and the box
// on the white dwarf.
void drawUnderDisc(DemoRig& rig) {
    accretor::AccretorState& state = rig.state;
    accretor::updateGeometry(state);
    rig.screen.clearScreen(1);
    accretor::drawSecondary(rig.screen, state, accretor::SecondaryForm::Far);
    if (state.systemType > 0) {
        for (int d = 0; d < 72; d += 12) {
            accretor::drawFieldLine(rig.screen, state, (d + state.spinPhase) % 72,
                                    state.discRadius / 2, 1, d == 0 ? 3 : 11);
        }
        const int px = state.primaryPoint.x;
        const int py = state.primaryPoint.y;
        rig.screen.drawLine(px - 3, py - 3, px + 3, py + 3, 0, display::LineKind::FilledBox);
    }
}

// Draws the disc both ways on the page as it is and compares the pages;
// returns whether the stamp painted its runs.
bool expectSamePixels(DemoRig& rig, accretor::DiscStamp& stamp, int px, int py) {
    const DiscShape shape = shapeOf(rig.state);
    const int page = rig.screen.drawnPage();
    const std::vector<std::uint8_t> before = rig.screen.page(page);
    accretor::drawDiscRings(rig.screen, shape, px, py);
    const std::vector<std::uint8_t> rings = rig.screen.page(page);
    rig.screen.pageForTest(page) = before;
    stamp.draw(rig.screen, shape, px, py);
    const std::vector<std::uint8_t>& stamped = rig.screen.page(page);
    EXPECT_EQ(stamped.size(), rings.size());
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; stamped != rings && i < rings.size(); ++i) {
        if (stamped[i] != rings[i] && differing++ == 0) {
            first = i;
        }
    }
    EXPECT_EQ(differing, 0u) << "type " << shape.systemType << " radius " << shape.discRadius
                             << " aspect " << shape.aspect << " centre " << px << "," << py
                             << " first at " << first % 640 << "," << first / 640;
    return stamp.stamped();
}

TEST(DiscStamp, SamePixelsAsOutlinesAndFillsForEveryKindSizeTiltAndColouring) {
    DemoRig rig;
    accretor::DiscStamp stamp;  // one stamp through all shapes, as in a run
    int discs = 0;
    int stamped = 0;
    for (const int type : {0, 1, 3}) {
        for (const int massRatio : {5, 20, 50}) {
            for (const int aspect : {30, 40}) {
                for (const int inclination : {0, 10, 20, 30, 40, 50, 60, 70, 75, 80, 85}) {
                    accretor::AccretorState& state = rig.state;
                    state.systemType = static_cast<std::int16_t>(type);
                    state.massRatioTenths = static_cast<std::int16_t>(massRatio);
                    accretor::computeSizes(state);
                    state.aspectSetting = static_cast<std::int16_t>(aspect);
                    accretor::updateAspect(state);
                    state.inclinationDeg = static_cast<std::int16_t>(inclination);
                    accretor::updateInclination(state);
                    state.orbitPhase = static_cast<std::int16_t>((inclination + massRatio) % 72);
                    // Twice: the second time from the runs kept for each shape.
                    for (int k = 0; k < 2 * 4; ++k) {
                        state.ringColour = kColourings[k % 4];
                        drawUnderDisc(rig);
                        ++discs;
                        stamped += expectSamePixels(rig, stamp, state.primaryPoint.x,
                                                    state.primaryPoint.y);
                        if (HasFailure()) {
                            return;
                        }
                    }
                }
            }
        }
    }
    // The runs stand for nearly every disc: those that leave the viewport
    // (the largest, tilted the least) are drawn as outlines and fills.
    EXPECT_GT(stamped, discs * 9 / 10) << stamped << " of " << discs;
}

TEST(DiscStamp, SamePixelsAtAndAcrossTheViewportsEdgesAndOverRingColours) {
    DemoRig rig;
    accretor::DiscStamp stamp;
    accretor::AccretorState& state = rig.state;
    state.systemType = 1;
    state.massRatioTenths = 30;
    accretor::computeSizes(state);
    state.ringColour = kColourings[2];
    drawUnderDisc(rig);
    const int r = state.discRadius;
    // The viewport is 500 x 350: centres where the disc just fits, just does
    // not, and lies mostly outside.
    struct Centre {
        int x = 0;
        int y = 0;
        bool stamped = false;
    };
    // The viewport is 500 x 350: centres where the disc just fits, just does
    // not, and lies mostly outside.
    const int ry = static_cast<int>(r * static_cast<double>(state.cosIncl * state.aspectRatio));
    const Centre centres[] = {
        {r, 175, true},      {r - 1, 175, false},  {499 - r, 175, true},  {500 - r, 175, false},
        {250, ry + 1, true}, {250, ry - 2, false}, {250, 348 - ry, true}, {250, 351 - ry, false},
        {10, 0, false},      {495, 349, false},
    };
    for (const Centre& centre : centres) {
        drawUnderDisc(rig);
        EXPECT_EQ(expectSamePixels(rig, stamp, centre.x, centre.y), centre.stamped)
            << centre.x << "," << centre.y;
    }
    // Pixels of a ring's colour inside the disc's box: a line of colour 2
    // across the rings, a dot of colour 1 where a fill starts, and one just
    // outside the outer outline.
    const int px = state.primaryPoint.x;
    const int py = state.primaryPoint.y;
    drawUnderDisc(rig);
    rig.screen.drawLine(px - r, py - 10, px + r, py + 12, 2);
    EXPECT_FALSE(expectSamePixels(rig, stamp, px, py));
    drawUnderDisc(rig);
    rig.screen.setPixel(px - r + 1, py, 1);
    EXPECT_FALSE(expectSamePixels(rig, stamp, px, py));
    drawUnderDisc(rig);
    rig.screen.setPixel(px - r - 1, py, 1);
    expectSamePixels(rig, stamp, px, py);
    // Colours the rings do not have change nothing: the runs are painted over them.
    drawUnderDisc(rig);
    rig.screen.drawLine(px - r, py, px + r, py, 13);
    EXPECT_TRUE(expectSamePixels(rig, stamp, px, py));
}

}  // namespace
