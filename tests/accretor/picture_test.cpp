// Whole pictures at the extremes the controls allow: every one must read as a
// close binary, with no fill running out over the background.
#include <gtest/gtest.h>

#include <string>

#include "accretor/secondary.h"
#include "base/numbers.h"
#include "support/demo_rig.h"

namespace {

struct Setting {
    const char* name;
    int systemType;
    int massRatioTenths;
    int inclinationDeg;
    int aspectSetting;
    int orbitPhase;
    bool outburst;
    bool baryLines;
};

constexpr Setting kSettings[] = {
    {"start", 0, 20, 45, 35, 0, false, false},
    {"dwarf-nova-q05-i85-near", 0, 5, 85, 35, 54, false, false},
    {"dwarf-nova-q50-i0-outburst", 0, 50, 0, 40, 9, true, false},
    {"dwarf-nova-q05-i0-aspect30", 0, 5, 0, 30, 27, false, true},
    {"ip1-q20-i60-outburst", 1, 20, 60, 35, 45, true, true},
    {"ip2-q50-i85", 3, 50, 85, 40, 18, false, true},
    {"ip2-q05-i30-near", 3, 5, 30, 30, 60, true, false},
    {"polar-q20-i45", 4, 20, 45, 35, 9, false, false},
    {"polar-q05-i85-outburst", 4, 5, 85, 30, 40, true, true},
    {"polar-q50-i0-near", 4, 50, 0, 35, 63, false, true},
    // Where L1 lies just beyond the star's rim and the near lobe is a sliver.
    {"dwarf-nova-q19-i85-aspect37-near", 0, 19, 85, 37, 45, false, false},
    {"dwarf-nova-q40-i85-aspect32-near-outburst", 0, 40, 85, 32, 63, true, false},
};

TEST(Picture, EveryExtremeReadsAsABinary) {
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.name);
        DemoRig rig;
        rig.state.systemType = static_cast<std::int16_t>(s.systemType);
        rig.state.massRatioTenths = static_cast<std::int16_t>(s.massRatioTenths);
        accretor::computeSizes(rig.state);
        rig.state.inclinationDeg = static_cast<std::int16_t>(s.inclinationDeg);
        accretor::updateInclination(rig.state);
        rig.state.aspectSetting = static_cast<std::int16_t>(s.aspectSetting);
        accretor::updateAspect(rig.state);
        rig.state.orbitPhase = static_cast<std::int16_t>(s.orbitPhase);
        rig.state.showBaryLines = s.baryLines;
        if (s.outburst) {
            accretor::startOutsideIn(rig.state);
            for (int i = 0; i < 12; ++i) {
                accretor::stepOutburst(rig.state);
            }
        }
        rig.drawOneFrame();
        const std::string path = rig.snapshot(s.name);
        // Background stays black around the picture.
        EXPECT_EQ(rig.pixel(1, 1), 0) << path;
        EXPECT_EQ(rig.pixel(498, 348), 0) << path;
        EXPECT_GT(rig.countColour(0), 500 * 350 / 2) << path;
        // The white dwarf shows unless the near secondary stands in front of it.
        const auto& wd = rig.state.primaryPoint;
        if (s.orbitPhase < 36 && !s.baryLines) {
            EXPECT_EQ(rig.pixel(wd.x, wd.y), 7) << path;
        }
        // The secondary star or its lobe shows.
        EXPECT_GT(rig.countColour(14) + rig.countColour(rig.state.lobeColour), 1000) << path;
    }
}

// Pixels of the lobe colour on the one-pixel ring around the box, or at a start
// point outside it. The fill's area is connected, so one that leaves the box
// either starts outside it or crosses that ring; the outline lies inside.
bool lobeLeftItsBox(const display::Display& screen, const accretor::LobeOutline& outline,
                    int colour) {
    const display::Box& b = outline.box;
    for (int x = b.left - 1; x <= b.right + 1; ++x) {
        if (screen.getPixel(x, b.top - 1) == colour || screen.getPixel(x, b.bottom + 1) == colour) {
            return true;
        }
    }
    for (int y = b.top; y <= b.bottom; ++y) {
        if (screen.getPixel(b.left - 1, y) == colour || screen.getPixel(b.right + 1, y) == colour) {
            return true;
        }
    }
    const int sx = num::roundToInt32(outline.seed.x);
    const int sy = num::roundToInt32(outline.seed.y);
    const bool seedInside = sx >= b.left && sx <= b.right && sy >= b.top && sy <= b.bottom;
    return !seedInside && screen.getPixel(sx, sy) == colour;
}

class NoFillRunsOut : public ::testing::TestWithParam<int> {};

TEST_P(NoFillRunsOut, AtAnyPhase) {
    const int massRatio = GetParam();
    // Whole frames at every phase at the extremes of mass ratio, inclination and
    // aspect, for a full disc, a truncated one and a polar, half of them in an
    // outburst rise.
    for (int type : {0, 3, 4}) {
        if (massRatio != 5 && massRatio != 50) {
            break;
        }
        for (int inclination : {0, 85}) {
            DemoRig rig;
            rig.state.systemType = static_cast<std::int16_t>(type);
            rig.state.massRatioTenths = static_cast<std::int16_t>(massRatio);
            accretor::computeSizes(rig.state);
            rig.state.inclinationDeg = static_cast<std::int16_t>(inclination);
            accretor::updateInclination(rig.state);
            rig.state.aspectSetting = static_cast<std::int16_t>(inclination == 0 ? 40 : 30);
            accretor::updateAspect(rig.state);
            for (int phase = 0; phase < 72; ++phase) {
                rig.state.orbitPhase = static_cast<std::int16_t>(phase);
                if (phase % 36 == 30) {
                    accretor::forceOutsideIn(rig.state);  // rings brighten over 10 frames
                }
                rig.drawOneFrame();
                const int background = rig.countColour(0);
                if (rig.pixel(0, 0) != 0 || rig.pixel(499, 349) != 0 ||
                    background < 500 * 350 / 2) {
                    ADD_FAILURE() << "type " << type << " q " << massRatio << " i " << inclination
                                  << " phase " << phase << ": " << rig.snapshot("leak");
                    return;
                }
            }
        }
    }
    // The lobe alone, in the form its phase draws, at every inclination, aspect
    // and phase: its fill stays inside the outline's box. The star under it
    // does not bound the fill, so it is left out.
    DemoRig rig;
    rig.state.massRatioTenths = static_cast<std::int16_t>(massRatio);
    accretor::computeSizes(rig.state);
    rig.screen.clearScreen(1);
    int painted = 0;
    int cases = 0;
    for (int inclination = 0; inclination <= 85; inclination += 5) {
        rig.state.inclinationDeg = static_cast<std::int16_t>(inclination);
        accretor::updateInclination(rig.state);
        for (int aspect = 30; aspect <= 40; ++aspect) {
            rig.state.aspectSetting = static_cast<std::int16_t>(aspect);
            accretor::updateAspect(rig.state);
            for (int phase = 0; phase < 72; ++phase) {
                rig.state.orbitPhase = static_cast<std::int16_t>(phase);
                accretor::updateGeometry(rig.state);
                const auto form =
                    phase < 36 ? accretor::SecondaryForm::Far : accretor::SecondaryForm::Near;
                const accretor::LobeOutline outline =
                    accretor::drawLobe(rig.screen, rig.state, form);
                ++cases;
                if (lobeLeftItsBox(rig.screen, outline, rig.state.lobeColour)) {
                    ADD_FAILURE() << "q " << massRatio << " i " << inclination << " aspect "
                                  << aspect << " phase " << phase << ": "
                                  << rig.snapshot("lobe-leak");
                    return;
                }
                if (outline.drawn &&
                    rig.pixel(num::roundToInt32(outline.seed.x),
                              num::roundToInt32(outline.seed.y)) == rig.state.lobeColour) {
                    ++painted;
                }
                const display::Box& b = outline.box;
                rig.screen.drawLine(b.left - 1, b.top - 1, b.right + 1, b.bottom + 1, 0,
                                    display::LineKind::FilledBox);
            }
        }
    }
    // Nearly every lobe has a start point inside its outline and is painted.
    EXPECT_GT(painted, cases * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(EveryMassRatio, NoFillRunsOut, ::testing::Range(5, 51));

}  // namespace
