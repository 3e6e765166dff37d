// Whole pictures at the extremes the controls allow: every one must read as a
// close binary, with no fill running out over the background.
#include <gtest/gtest.h>

#include <string>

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

TEST(Picture, NoFillRunsOutAtAnyPhase) {
    // Every phase at the extremes of mass ratio, inclination and aspect, for a
    // full disc, a truncated one and a polar, half of them in an outburst rise.
    for (int type : {0, 3, 4}) {
        for (int massRatio : {5, 50}) {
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
                        ADD_FAILURE()
                            << "type " << type << " q " << massRatio << " i " << inclination
                            << " phase " << phase << ": " << rig.snapshot("leak");
                        return;
                    }
                }
            }
        }
    }
}

}  // namespace
