// Which way north and east point on the page, in each view, and the scale
// bar's caption from the chart's scale row.
#include "skyplot/page/page_orientation.h"

#include <gtest/gtest.h>

namespace skyplot::testing {
namespace {

TEST(PageOrientation, NorthAndEastInEachView) {
    struct Case {
        const char* frameLine;
        int flipSign;
        FrameSide north;
        FrameSide east;
        const char* words;
    };
    const Case cases[] = {
        {"frame 120' x 120' 119 stars to 10.4 Stellarium", 1, FrameSide::Top, FrameSide::Left,
         "north up, east left"},
        {"frame 120' x 120' mirrored 119 stars", 1, FrameSide::Top, FrameSide::Right,
         "north up, east right"},
        {"frame 15' x 15'", -1, FrameSide::Bottom, FrameSide::Right, "north down, east right"},
        {"frame 15' x 15', Mirror image", -1, FrameSide::Bottom, FrameSide::Left,
         "north down, east left"},
    };
    for (const Case& c : cases) {
        const PageOrientation o = orientationOf(c.frameLine, c.flipSign);
        EXPECT_EQ(o.north, c.north) << c.frameLine << " " << c.flipSign;
        EXPECT_EQ(o.east, c.east) << c.frameLine << " " << c.flipSign;
        EXPECT_EQ(orientationWords(o), c.words);
    }
}

TEST(PageOrientation, TickCaptionOnlyWhenTheScaleRowGivesArcminutes) {
    struct Case {
        const char* row;
        std::optional<std::string> caption;
    };
    const Case cases[] = {
        {"ticks 10'  SCALE 0.01", "10'"},
        {"Ticks 2.5' SCALE 0.4", "2.5'"},
        {"frame scale: ticks   30'", "30'"},
        {"SCALE 0.02", std::nullopt},
        {"ticks 10 SCALE 0.01", std::nullopt},  // no minute sign
        {"sticks 10' SCALE 1", std::nullopt},   // not the word
        {"ticks 0' SCALE 1", std::nullopt},     // no spacing
        {"ticks .5' SCALE 1", std::nullopt},    // not as makechart writes a number
        {"ticks 1.2.3' SCALE 1", std::nullopt},
        {"ticks", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tickArcminCaption(c.row), c.caption) << c.row;
    }
}

}  // namespace
}  // namespace skyplot::testing
