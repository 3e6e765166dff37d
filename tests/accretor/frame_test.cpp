// Pixels of drawn frames: disc, stream, white dwarf, hot spot, field lines and
// the secondary's two forms, in viewport coordinates (screen x - 140).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "accretor/secondary.h"
#include "base/numbers.h"
#include "support/demo_rig.h"

namespace {

using accretor::FieldLineRecord;

// Goes through updateInclination because positions are worked out with the derived cosIncl, which
// writing inclinationDeg alone would leave at the old tilt.
void setInclination(DemoRig& rig, int degrees) {
    rig.state.inclinationDeg = static_cast<std::int16_t>(degrees);
    accretor::updateInclination(rig.state);
}

TEST(Frame, StartFrame) {
    DemoRig rig;
    rig.drawOneFrame();
    const std::string path = rig.snapshot("start-frame");
    // White dwarf, hot spot, stream from L1.
    EXPECT_EQ(rig.pixel(330, 175), 7) << path;
    // The hot spot lies on the disc's rim in direction 42 of 72, or 210 degrees: x = 330 + 120 x
    // cos 210 = 226, and y = 175 + 120 x sin 210 x 0.7071 x 0.7292 = 144.
    EXPECT_EQ(rig.pixel(226, 144), 13) << path;
    EXPECT_EQ(rig.pixel(170, 175), 8) << path;
    // Half-way between L1 at (170, 175) and the hot spot at (226, 144) the stream is at row 159.5,
    // so either neighbouring row is accepted.
    EXPECT_TRUE(rig.pixel(198, 159) == 8 || rig.pixel(198, 160) == 8) << path;
    // The quiescent disc: one colour-1 ellipse, 120 across and 120 x 0.7071 x 0.7292 down.
    EXPECT_EQ(rig.pixel(210, 175), 1) << path;
    // The pairs of neighbouring pixels pin the rim exactly: 330 - 120 = 210 is the last disc
    // column on the left, and 120 x 0.7071 x 0.7292 = 61.9 rounds to 62 rows, giving 113 and 237.
    EXPECT_EQ(rig.pixel(209, 175), 0) << path;
    EXPECT_EQ(rig.pixel(450, 175), 1) << path;
    EXPECT_EQ(rig.pixel(330, 113), 1) << path;
    EXPECT_EQ(rig.pixel(330, 112), 0) << path;
    EXPECT_EQ(rig.pixel(330, 237), 1) << path;
    EXPECT_EQ(rig.pixel(330, 238), 0) << path;
    EXPECT_EQ(rig.pixel(290, 190), 1) << path;
    // The far secondary: a red teardrop pointing at L1.
    EXPECT_EQ(rig.pixel(90, 175), 14) << path;
    EXPECT_EQ(rig.pixel(149, 175), 9) << path;
    EXPECT_EQ(rig.pixel(128, 204), 9) << path;
    EXPECT_EQ(rig.pixel(128, 146), 9) << path;
    // Two columns past L1 the stream has already risen to row 174, so row 175 is background again.
    EXPECT_EQ(rig.pixel(172, 175), 0) << path;
    EXPECT_TRUE(rig.state.fieldLineLog.empty());
    // The viewport's first column is cleared, the panel kept.
    EXPECT_EQ(rig.screen.page(0)[140], 0);
    // The dividing bar covers screen columns 138 to 140 at start-up. Clearing the viewport, which
    // begins at column 140, takes the bar's last column and must leave 139 alone.
    EXPECT_EQ(rig.screen.page(0)[139], 11);
}

// Checks the ring radii by reading the row through the white dwarf. Neighbouring rings have
// different colours, so a radius that is off by one pixel shows up as the wrong colour.
TEST(Frame, RingsHolesAndBandsByType) {
    struct Case {
        int systemType;
        // Outer edge of each ring in pixels, from the outside in. For type 1 the rings share the
        // span from the rim to the hole evenly: (120 - 40) / 10 = 8 pixels each.
        int radii[10];
        int hole;  // 0: no hole
    };
    const Case cases[] = {
        {0, {120, 110, 100, 90, 80, 70, 60, 50, 40, 30}, 0},
        {1, {120, 112, 104, 96, 88, 80, 72, 64, 56, 48}, 40},
        {3, {120, 114, 109, 103, 97, 91, 86, 80, 74, 69}, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemType);
        // A new rig for each type keeps colours and sizes of the previous case out of this one.
        DemoRig rig;
        rig.state.systemType = static_cast<std::int16_t>(c.systemType);
        // Alternate colours, so every ring repaints its own interior.
        for (int j = 0; j < 10; ++j) {
            rig.state.ringColour[static_cast<std::size_t>(j)] =
                static_cast<std::int16_t>(1 + j % 2);
        }
        rig.state.outburstCounter = 100;  // a plateau: stepOutburst leaves the rings alone
        rig.drawOneFrame();
        const std::string path = rig.snapshot("rings-type" + std::to_string(c.systemType));
        const int px = rig.state.primaryPoint.x;
        const int py = rig.state.primaryPoint.y;
        // Left of the white dwarf, away from the field lines of frame 0.
        for (int j = 0; j < 10; ++j) {
            const int colour = 1 + j % 2;
            EXPECT_EQ(rig.pixel(px - c.radii[j], py), colour) << "ring " << j << " " << path;
            // One pixel further out belongs to the next larger ring, or to the background for ring
            // 0. For type 0 and j = 1, column px - 110 has colour 2 and px - 111 has colour 1.
            EXPECT_EQ(rig.pixel(px - c.radii[j] - 1, py), j == 0 ? 0 : 1 + (j - 1) % 2)
                << "ring " << j << " " << path;
        }
        if (c.hole > 0) {
            // The innermost ring, j = 9, has colour 2 and reaches in to the edge of the hole. Two
            // pixels further in that colour must have ended.
            EXPECT_EQ(rig.pixel(px - c.hole, py), 2) << path;
            EXPECT_NE(rig.pixel(px - c.hole + 2, py), 2) << path;
            EXPECT_EQ(rig.pixel(px, py - 3), 0) << path;  // the box around the white dwarf
        } else {
            // Without a hole the innermost ring is filled, so its colour goes on inside its own
            // outline.
            EXPECT_EQ(rig.pixel(px - c.radii[9] + 2, py), 2) << path;
        }
    }
}

// Field lines of one frame, split by half of the field and by purpose: colour 3 marks an accreting
// line, and other colours count as extra lines.
struct LineTally {
    int lowerAccreting = 0, lowerExtra = 0, upperAccreting = 0, upperExtra = 0;
};

LineTally tally(const std::vector<FieldLineRecord>& log) {
    LineTally t;
    for (const auto& line : log) {
        // The reference binds to the chosen member itself, so the increment below changes the
        // tally and not a copy.
        int& slot = line.side > 0 ? (line.colour == 3 ? t.lowerAccreting : t.lowerExtra)
                                  : (line.colour == 3 ? t.upperAccreting : t.upperExtra);
        ++slot;
    }
    return t;
}

// An outburst doubles the accreting lines of type 4 from 3 to 6 but leaves type 1 at 3. The extra
// lines appear only with showBaryLines, and type 0 has no field lines whatever the settings.
TEST(Frame, FieldLineCountsOfThePolars) {
    struct Case {
        int systemType;
        bool baryLines;
        bool outburst;
        int accreting;  // per half
        int extra;      // per half
    };
    const Case cases[] = {
        {4, false, false, 3, 0}, {4, false, true, 6, 0},  {4, true, false, 3, 11},
        {4, true, true, 6, 11},  {1, false, false, 3, 0}, {1, true, true, 3, 5},
        {3, true, false, 3, 5},  {0, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.systemType << " bary " << c.baryLines
                                        << " outburst " << c.outburst);
        DemoRig rig;
        rig.state.systemType = static_cast<std::int16_t>(c.systemType);
        rig.state.showBaryLines = c.baryLines;
        if (c.outburst) {
            accretor::startInsideOut(rig.state);
        }
        rig.drawOneFrame();
        const LineTally t = tally(rig.state.fieldLineLog);
        EXPECT_EQ(t.lowerAccreting, c.accreting);
        EXPECT_EQ(t.upperAccreting, c.accreting);
        EXPECT_EQ(t.lowerExtra, c.extra);
        EXPECT_EQ(t.upperExtra, c.extra);
    }
}

// Directions count steps of 5 degrees, 72 to a turn. The vectors are compared in drawing order:
// the two outer lines come before the middle one.
TEST(Frame, FieldLineDirections) {
    DemoRig rig;
    rig.state.orbitPhase = 10;
    rig.state.spinPhase = 20;
    // Intermediate polar: lower lines turned half a turn from the upper ones, with the spin.
    rig.state.systemType = 1;
    rig.drawOneFrame();
    std::vector<int> lower;
    std::vector<int> upper;
    for (const auto& line : rig.state.fieldLineLog) {
        EXPECT_EQ(line.length, 43);
        (line.side > 0 ? lower : upper).push_back(line.direction);
    }
    // The middle upper line follows spinPhase, 20, and the lower one is half a turn on: 20 + 36 =
    // 56. The orbit phase of 10 plays no part.
    EXPECT_EQ(lower, (std::vector<int>{55, 57, 56}));
    EXPECT_EQ(upper, (std::vector<int>{19, 21, 20}));

    // Synchronous polar: the curtain points 30 degrees beyond the secondary,
    // where the stream ends, and reaches discRadius.
    rig.state.systemType = 4;
    rig.drawOneFrame();
    const auto& log = rig.state.fieldLineLog;
    // The previous frame also logged six lines, so a size of six shows that the log starts afresh
    // with each frame.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].direction, 53);
    EXPECT_EQ(log[1].direction, 54);
    // Seen from the white dwarf the secondary is in direction 10 + 36 = 46, and 30 degrees are 6
    // more steps, which gives 52.
    EXPECT_EQ(log[2].direction, 52);
    EXPECT_EQ(log[2].length, 120);
    const int endX = num::roundToInt16(rig.state.primaryPoint.x + 120.0 * rig.state.stepCos[52]);
    // hotSpotPoint is kept up to date for this type too, as the end of the stream, although no
    // spot is painted there.
    EXPECT_EQ(endX, rig.state.hotSpotPoint.x);
    // No hot spot without a disc.
    EXPECT_EQ(rig.countColour(13), 0) << rig.snapshot("polar-phase10");
}

// Distance of (x, y) from the line through (ax, ay) and (bx, by).
double offLine(int x, int y, int ax, int ay, int bx, int by) {
    // The cross product of the line's direction and the offset from (ax, ay), divided by the
    // line's length. For (5, 3) and the line from (0, 0) to (10, 0) this is 30 / 10 = 3. The two
    // points must differ, or the length is zero.
    const double dx = bx - ax;
    const double dy = by - ay;
    return std::abs(dy * (x - ax) - dx * (y - ay)) / std::hypot(dx, dy);
}

// A field line leaves the orbital plane between its ends. Seen face-on that departure points along
// the line of sight, so the curve falls on its chord; at 45 degrees it must bulge visibly.
TEST(Frame, FaceOnFieldLinesAreStraight) {
    for (int inclination : {0, 45}) {
        SCOPED_TRACE(inclination);
        DemoRig rig;
        setInclination(rig, inclination);
        // The line is drawn without a whole frame, so the geometry has to be brought up to date
        // first: primaryPoint is read from it below.
        accretor::updateGeometry(rig.state);
        rig.screen.clearScreen(1);
        const int d = 7;
        const int R = 100;
        accretor::drawFieldLine(rig.screen, rig.state, d, R, +1, 3);
        const int ax = rig.state.primaryPoint.x;
        const int ay = rig.state.primaryPoint.y;
        const int bx = num::roundToInt16(ax + R * rig.state.stepCos[d]);
        const int by = num::roundToInt16(ay + R * rig.state.stepSin[d] * rig.state.cosIncl *
                                                  rig.state.aspectRatio);
        // Finding both ends in colour 3 also proves that a line was drawn. With none, the scan
        // below would leave farthest at 0 and the face-on check would pass.
        EXPECT_EQ(rig.pixel(ax, ay), 3);
        EXPECT_EQ(rig.pixel(bx, by), 3);
        double farthest = 0.0;
        for (int y = 0; y < 350; ++y) {
            for (int x = 0; x < 500; ++x) {
                if (rig.pixel(x, y) == 3) {
                    farthest = std::max(farthest, offLine(x, y, ax, ay, bx, by));
                }
            }
        }
        if (inclination == 0) {
            EXPECT_LT(farthest, 1.0);
        } else {
            // Below the plane by 8/14 of R, foreshortened, half-way out.
            EXPECT_GT(farthest, 25.0);
        }
    }
}

TEST(Frame, SecondaryDrawnFirstUpToPhase35AndLastFrom36) {
    for (int phase : {35, 36}) {
        DemoRig rig;
        rig.state.orbitPhase = static_cast<std::int16_t>(phase);
        rig.drawOneFrame();
        const auto& l1 = rig.state.l1Offset;
        // l1Offset is taken away from the viewport's centre (250, 175): at phase 0 this puts L1 at
        // 250 - 80 = 170. Only the vertical part is scaled by the aspect ratio.
        const double l1x = 250 - l1.x;
        const double l1y = 175 - l1.y * static_cast<double>(rig.state.aspectRatio);
        // The stream starts at L1: over the far lobe, under the near one.
        EXPECT_EQ(rig.pixel(l1x, l1y), phase == 35 ? 8 : 9)
            << rig.snapshot("phase" + std::to_string(phase));
    }
}

// Type 1 has field lines that turn with the spin, so the picture returns only if both orbit and
// spin close after 72 steps.
TEST(Frame, SeventyTwoFramesBringThePictureBack) {
    DemoRig rig;
    rig.state.systemType = 1;
    rig.drawOneFrame();
    // A copy, because the second frame is drawn over the same page. drawOneFrame leaves the phases
    // alone, so the loop below supplies all 72 steps.
    const std::vector<std::uint8_t> first = rig.screen.page(0);
    for (int frame = 0; frame < 72; ++frame) {
        accretor::advancePhases(rig.state);
    }
    EXPECT_EQ(rig.state.orbitPhase, 0);
    EXPECT_EQ(rig.state.spinPhase, 0);
    rig.drawOneFrame();
    EXPECT_TRUE(rig.screen.page(0) == first);
}

// The secondary alone on a cleared viewport.
void drawSecondaryAt(DemoRig& rig, int phase, accretor::SecondaryForm form, int lobeColour = 9) {
    rig.state.orbitPhase = static_cast<std::int16_t>(phase);
    accretor::updateGeometry(rig.state);
    // No outburst step runs here, so the lobe's colour is set by hand before drawSecondary reads
    // it.
    rig.state.lobeColour = static_cast<std::int16_t>(lobeColour);
    rig.screen.clearScreen(1);
    accretor::drawSecondary(rig.screen, rig.state, form);
}

// A viewport position and the colour expected there.
struct Expected {
    int x, y, colour;
};

TEST(Secondary, FarAndNearForms) {
    using accretor::SecondaryForm;
    struct Case {
        const char* name;
        int inclination;
        int phase;
        SecondaryForm form;
        std::vector<Expected> pixels;
    };
    // The near form at phase 36 is the far form at phase 0 mirrored about column 250, x becoming
    // 500 - x: the star's 90 becomes 410 and the apex's 170 becomes 330. Pixels of colour 0 just
    // beyond an apex or edge fix where the lobe ends.
    const Case cases[] = {
        {"far-phase0",
         45,
         0,
         SecondaryForm::Far,
         {{90, 175, 14},
          {128, 175, 9},
          {128, 204, 9},
          {128, 146, 9},
          {170, 175, 9},
          {149, 175, 9},
          {171, 175, 0},
          {128, 205, 0},
          {126, 175, 14}}},
        {"near-phase36",
         45,
         36,
         SecondaryForm::Near,
         {{410, 175, 14},
          {330, 175, 9},
          {372, 146, 9},
          {372, 204, 9},
          {351, 175, 9},
          {329, 175, 0},
          {374, 175, 14}}},
        {"far-phase9",
         45,
         9,
         SecondaryForm::Far,
         {{193, 146, 9}, {157, 154, 9}, {192, 117, 9}, {178, 139, 9}, {195, 146, 0}}},
        {"far-i85-phase18",
         85,
         18,
         SecondaryForm::Far,
         {{210, 167, 9}, {290, 167, 9}, {250, 168, 9}, {200, 165, 14}, {250, 130, 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemoRig rig;
        setInclination(rig, c.inclination);
        drawSecondaryAt(rig, c.phase, c.form);
        const std::string path = rig.snapshot(std::string("secondary-") + c.name);
        for (const Expected& e : c.pixels) {
            EXPECT_EQ(rig.pixel(e.x, e.y), e.colour) << "(" << e.x << ", " << e.y << ") " << path;
        }
    }
}

TEST(Secondary, HiddenApexAndOutburstColour) {
    using accretor::SecondaryForm;
    DemoRig rig;
    setInclination(rig, 85);
    drawSecondaryAt(rig, 18, SecondaryForm::Far);
    // Confirms that this tilt and phase do give the nearly end-on case. The far form must still
    // show its lobe here.
    EXPECT_LT(rig.state.apexDistance, 8.0f);
    EXPECT_GT(rig.countColour(9), 100);
    // The near form with the apex hidden is the star alone.
    drawSecondaryAt(rig, 54, SecondaryForm::Near);
    EXPECT_EQ(rig.countColour(9), 0);
    // Guards the zero count above against an empty picture, which would satisfy it as well.
    EXPECT_GT(rig.countColour(14), 5000);
    // In an outburst the lobe shows in colour 12 and the rest of the star stays 14.
    setInclination(rig, 45);
    drawSecondaryAt(rig, 0, SecondaryForm::Far, 12);
    // The same two places as in the far form at phase 0 above, where the lobe has colour 9. The
    // count of 9 below shows that no part of the lobe ignores lobeColour.
    EXPECT_EQ(rig.pixel(149, 175), 12);
    EXPECT_EQ(rig.pixel(90, 175), 14);
    EXPECT_EQ(rig.countColour(9), 0);
}

}  // namespace
