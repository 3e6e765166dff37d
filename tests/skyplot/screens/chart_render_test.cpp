// Drawing the chart: mapping, dot sizes, the dot window, labels by display mode,
// the lettering list, the magnitude range line, ticks and interrupting keys.
#include "skyplot/screens/chart_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "skyplot/screens/dot_masks.h"
#include "skyplot/screens/glyph_font.h"
#include "support/chart_fixture.h"

namespace skyplot {
namespace {

using testing::ChartRig;
using testing::samePicture;
using testing::TestStar;

// A view of one chart unit per pixel centred on chart (0, 0): a star at chart
// (x, y) maps to screen (190 + x, 256 + y).
void unitView(SkyplotState& s) {
    s.viewScale = 1.0f;
    s.viewCentreX = 0;
    s.viewCentreY = 0;
    s.chartScale = 0.02f;
    s.flipSign = 1;
    s.displayMode = 0;
    s.dotFill = true;
}

// Stars in table order exactly as given (no ordering), in the unit view.
void placeStars(SkyplotState& s, const std::vector<TestStar>& stars) {
    testing::buildStarTable(s, stars, false);
    unitView(s);
    s.magLimit = s.magFaintest;
    computeRadiusPerMag(s);
}

TEST(ChartMapping, FlipTurnsThePictureAboutTheViewCentre) {
    ChartRig rig;
    SkyplotState& s = rig.state;
    testing::buildStarTable(s, {{102000, 51000, 90}, {100000, 50000, 95}}, false);
    s.viewScale = 0.02f;
    s.viewCentreX = 100000;
    s.viewCentreY = 50000;
    s.flipSign = 1;
    ScreenPoint p = starToScreen(s, 1);
    EXPECT_EQ(p.x, 190 + 40);
    EXPECT_EQ(p.y, 256 + 20);
    s.flipSign = -1;
    p = starToScreen(s, 1);
    EXPECT_EQ(p.x, 190 - 40);
    EXPECT_EQ(p.y, 256 - 20);
    p = starToScreen(s, 2);
    EXPECT_EQ(p.x, 190);
    EXPECT_EQ(p.y, 256);
}

TEST(ChartMapping, FarPannedViewSaturatesInsteadOfWrapping) {
    ChartRig rig;
    SkyplotState& s = rig.state;
    testing::buildStarTable(s, {{std::numeric_limits<std::int32_t>::max(), 0, 90}}, false);
    s.viewScale = 1.0f;
    s.viewCentreX = std::numeric_limits<std::int32_t>::min();
    s.viewCentreY = 0;
    // Far right of the screen, not wrapped round to the left.
    EXPECT_EQ(starToScreen(s, 1).x, std::numeric_limits<std::int32_t>::max());
    s.flipSign = -1;
    EXPECT_EQ(starToScreen(s, 1).x, std::numeric_limits<std::int32_t>::min());
}

// The short rounding path against the saturating helper: every quarter from
// -1000 to 1000 with the floats on either side of it, values about the edges
// of the short range, and values no integer holds.
TEST(ChartMapping, PixelRoundingIsTheSaturatingHelpersRounding) {
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1e-30f,
                                 -1e-30f,
                                 4194303.5f,
                                 4194304.0f,
                                 -4194303.5f,
                                 -4194304.0f,
                                 8388607.5f,
                                 3e9f,
                                 -3e9f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    for (int q = -4000; q <= 4000; ++q) {
        const float v = static_cast<float>(q) / 4.0f;
        values.insert(values.end(), {v, std::nextafter(v, -1e9f), std::nextafter(v, 1e9f)});
    }
    for (float v : values) {
        ASSERT_EQ(roundPixel(v), num::roundToInt32(static_cast<double>(v))) << v;
    }
}

TEST(DotSize, RadiusFollowsMagnitudeWithTiesToEven) {
    struct Case {
        std::int16_t brightest, faintest, limit, mag;
        int radius;
    };
    const Case cases[] = {
        {85, 125, 125, 85, 10},
        {85, 125, 125, 105, 6},
        {85, 125, 125, 125, 2},
        {80, 96, 96, 95, 2},   // 2.5 goes to 2
        {80, 96, 96, 93, 4},   // 3.5 goes to 4
        {85, 125, 125, 0, 2},  // no magnitude: drawn as the faintest
        {85, 125, 125, 1, 2},
        {85, 125, 105, 125, -6},  // fainter than the limit: not drawn, but defined
        // No star with a magnitude above 1: every star at radius 2.
        {32767, 0, 0, 0, 2},
        {32767, 0, 0, 1, 2},
        // One magnitude only (limit = brightest): radius 2, no division by zero.
        {100, 100, 100, 100, 2},
        {100, 100, 100, 0, 2},
    };
    for (const Case& c : cases) {
        ChartRig rig;
        SkyplotState& s = rig.state;
        testing::buildStarTable(s, {{0, 0, c.mag}}, false);
        s.magBrightest = c.brightest;
        s.magFaintest = c.faintest;
        s.magLimit = c.limit;
        computeRadiusPerMag(s);
        EXPECT_EQ(dotRadius(s, 1), c.radius)
            << "brightest " << c.brightest << " limit " << c.limit << " mag " << c.mag;
    }
}

TEST(DotPass, DotWindowExcludesItsBounds) {
    struct Case {
        int x, y;
        bool drawn;
    };
    const Case cases[] = {
        {10, 256, false}, {11, 256, true}, {370, 256, false}, {369, 256, true},
        {190, 50, false}, {190, 51, true}, {190, 460, false}, {190, 459, true},
    };
    for (const Case& c : cases) {
        ChartRig rig;
        SkyplotState& s = rig.state;
        placeStars(s, {{c.x - 190, c.y - 256, 100}});
        drawChart(s);
        EXPECT_EQ(rig.pixel(c.x, c.y), c.drawn ? 15 : 0) << c.x << ", " << c.y;
    }
}

TEST(DotPass, FilledDotsGetABlackRingOverEarlierDots) {
    ChartRig rig;
    SkyplotState& s = rig.state;
    // The bright star first (table order), then a faint one overlapping it.
    placeStars(s, {{0, 0, 80}, {11, 0, 160}});
    drawChart(s);
    const int r1 = dotRadius(s, 1);
    EXPECT_EQ(r1, 10);
    EXPECT_EQ(dotRadius(s, 2), 2);
    EXPECT_EQ(rig.pixel(190, 256), 15);
    EXPECT_EQ(rig.pixel(190 + 11, 256), 15);
    // The ring of radius 3 around the second dot cuts into the first one.
    EXPECT_EQ(rig.pixel(190 + 8, 256), 0);
    EXPECT_EQ(rig.pixel(190 + 7, 256), 15);
    // Without fill only the outlines are drawn.
    s.dotFill = false;
    drawChart(s);
    EXPECT_EQ(rig.pixel(190, 256), 0);
    EXPECT_EQ(rig.pixel(190 + 10, 256), 15);
}

TEST(DotPass, VariableMarkerIsAYellowXCentredOnTheStar) {
    ChartRig rig;
    SkyplotState& s = rig.state;
    makeCursorSprite(s);
    // The variable is fainter than the limit: no dot, but its marker.
    placeStars(s, {{0, 0, 100}, {-100, -100, 140}});
    s.magLimit = 120;
    computeRadiusPerMag(s);
    s.variableStar = 2;
    drawChart(s);
    EXPECT_EQ(rig.pixel(90, 156), 14);
    EXPECT_EQ(rig.pixel(90 - 8, 156 - 8), 14);
    EXPECT_EQ(rig.pixel(90 + 8, 156 - 8), 14);
    EXPECT_EQ(rig.pixel(90 - 8, 156 + 8), 14);
    EXPECT_EQ(rig.pixel(90 + 8, 156 + 8), 14);
    EXPECT_EQ(rig.pixel(90 + 1, 156), 0);
    // The sprite's lines are left at the top-left corner until the first drawing.
    EXPECT_EQ(rig.pixel(0, 0), 0);
}

// A filled dot drawn from its tabled spans changes exactly the pixels of the
// two circles and two fills, over any picture the dot pass can have around it
// (colours 0, 1, 14 and 15 in any arrangement).
TEST(DotPass, TabledFilledDotsMatchCirclesAndFills) {
    for (int r = 0; r <= 30; ++r) {
        ChartRig bySpans;
        ChartRig byFills;
        std::uint32_t seed = 77u + static_cast<std::uint32_t>(r);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int colours[] = {0, 1, 14, 15};
                const int c = colours[(seed >> 20) & 3];
                bySpans.screen.setPixel(x, y, c);
                byFills.screen.setPixel(x, y, c);
            }
        }
        const bool tabled = drawFilledDotBySpans(bySpans.screen, 190, 256, r);
        EXPECT_EQ(tabled, r <= 24) << r;
        display::Display& d = byFills.screen;
        d.drawCircle(190, 256, r + 1, 2);
        d.floodFill(190, 256, 0, 2);
        d.drawCircle(190, 256, r + 1, 0);
        d.drawCircle(190, 256, r, 15);
        d.floodFill(190, 256, 15, 15);
        if (tabled) {
            EXPECT_TRUE(samePicture(bySpans.picture(), byFills.picture(),
                                    "dot-spans-r" + std::to_string(r)));
        }
    }
    // A dot not wholly on the screen is left to the circles and fills.
    ChartRig rig;
    EXPECT_FALSE(drawFilledDotBySpans(rig.screen, 2, 256, 2));
    EXPECT_FALSE(drawFilledDotBySpans(rig.screen, 190, 478, 2));
}

// The stars of the label tests: (table position) mag, mag text, legend, letter.
struct LabelStar {
    TestStar star;
    std::string letter;
};

const std::vector<LabelStar>& labelStars() {
    static const std::vector<LabelStar> stars = {
        {{-100, -150, 91, "91", ""}, "A"}, {{-100, -100, 0, "0", "V1"}, ""},
        {{-100, -50, 1, "1", "Q"}, "B"},   {{-100, 0, 95, "95", "HD 5"}, "*1"},
        {{-100, 50, 120, "120", ""}, ""},
    };
    return stars;
}

// The expected label of each star of labelStars() in each display mode, and in
// mode 4 the lettering list beside the plot.
TEST(LabelPass, PiecesFollowTheDisplayMode) {
    struct Stamp {
        int x, y;
        std::string text;
    };
    struct Case {
        int mode;
        std::vector<std::string> labels;
        std::vector<Stamp> list;
        int plotRight;
    };
    const Case cases[] = {
        {1, {"91", "", "1", "95", "120"}, {}, 380},
        {2, {"", "V1", "Q", "HD 5", ""}, {}, 380},
        {3, {"91", "V1", "1=Q", "95=HD 5", "120"}, {}, 380},
        // Letter, then 8 pixels on the mag text and 8 more the legend.
        {4,
         {"A", "", "B", "*1", ""},
         {{382, 50, "A"},
          {398, 50, "91"},
          {382, 59, "B"},
          {398, 59, "1"},
          {414, 59, "Q"},
          {382, 68, "*1"},
          {406, 68, "95"},
          {430, 68, "HD 5"}},
         462},
    };
    for (const Case& c : cases) {
        ChartRig rig;
        SkyplotState& s = rig.state;
        std::vector<TestStar> stars;
        for (const LabelStar& l : labelStars()) {
            stars.push_back(l.star);
        }
        placeStars(s, stars);
        drawChart(s);  // mode 0: dots only
        for (std::size_t i = 0; i < stars.size(); ++i) {
            const ScreenPoint p = starToScreen(s, static_cast<int>(i + 1));
            const int r = dotRadius(s, static_cast<int>(i + 1));
            stampText(s, c.labels[i], p.x + r + 3, p.y - 3);
        }
        for (const Stamp& st : c.list) {
            stampText(s, st.text, st.x, st.y);
        }
        const std::vector<std::uint8_t> expected = rig.picture();

        for (std::size_t i = 0; i < stars.size(); ++i) {
            s.starLetter[i + 1] = labelStars()[i].letter;
        }
        s.displayMode = static_cast<std::int16_t>(c.mode);
        drawChart(s);
        EXPECT_TRUE(samePicture(rig.picture(), expected, "labels-mode" + std::to_string(c.mode)));
        EXPECT_EQ(s.plotRight, c.plotRight) << c.mode;
    }
}

TEST(LabelPass, WindowIsTestedOnTheLabelNotTheDot) {
    ChartRig rig;
    SkyplotState& s = rig.state;
    // Star 1 lies left of the dot window, yet its label starts inside the
    // label window; star 2's dot is drawn but its label would start at 370.
    placeStars(s, {{9 - 190, 0, 100}, {365 - 190, 100, 100}, {0, 203, 100}});
    s.displayMode = 1;
    drawChart(s);
    EXPECT_EQ(rig.pixel(9, 256), 0);
    EXPECT_GT(testing::countColour(rig.screen, 9 + '1' % 7, 14, 253, 20, 259), 0);
    EXPECT_EQ(rig.pixel(365, 356), 15);
    EXPECT_EQ(testing::countColour(rig.screen, 9 + '1' % 7, 369, 353, 639, 359), 0);
    // Star 3's dot at y 459 is drawn, but its label top 456 is outside.
    EXPECT_EQ(rig.pixel(190, 459), 15);
    EXPECT_EQ(testing::countColour(rig.screen, 9 + '1' % 7, 190, 456, 230, 463), 0);
}

TEST(LetteringList, EntriesStopAtColumn632AndBelowRow470) {
    ChartRig rig;
    SkyplotState& s = rig.state;
    std::vector<TestStar> stars;
    // Star 1: letter, mag text and a legend too long for the list.
    stars.push_back({-150, -150, 91, "91", "HD 123456789012345678901234567890"});
    // Star 2: no magnitude, so the legend follows the letter directly.
    stars.push_back({-150, -100, 0, "0", "QQ"});
    for (int i = 0; i < 47; ++i) {
        stars.push_back({-150, -50, 150, "150", ""});
    }
    placeStars(s, stars);
    for (int i = 1; i <= s.starCount; ++i) {
        s.starLetter[static_cast<std::size_t>(i)] = "C";
    }
    s.starLetter[1] = "A";
    s.starLetter[2] = "B";
    s.displayMode = 0;
    drawChart(s);
    // The expected picture: the plot labels and the list stamped by hand.
    for (int i = 1; i <= s.starCount; ++i) {
        const ScreenPoint p = starToScreen(s, i);
        stampText(s, s.starLetter[static_cast<std::size_t>(i)], p.x + dotRadius(s, i) + 3, p.y - 3);
    }
    int x = stampText(s, "A", 382, 50) + 8;
    x = stampText(s, "91", x, 50) + 8;
    std::string fits;
    for (char ch : stars[0].legend) {
        if (x < 632) {
            x = stampText(s, std::string(1, ch), x, 50);
            fits += ch;
        }
    }
    // The last glyph starts at 630, left of 632.
    EXPECT_EQ(x, 638);
    EXPECT_EQ(fits, "HD 123456789012345678901234");
    stampText(s, "QQ", stampText(s, "B", 382, 59) + 8, 59);
    // Rows at y = 68 ... 464: 45 entries; the 48th star and on are left out.
    for (int y = 68; y <= 464; y += 9) {
        stampText(s, "C", 382, y);
        stampText(s, "150", 398, y);
    }
    const std::vector<std::uint8_t> expected = rig.picture();
    s.displayMode = 4;
    drawChart(s);
    EXPECT_TRUE(samePicture(rig.picture(), expected, "lettering-list"));
    EXPECT_EQ(s.plotRight, 638);
}

// Text row 30 up to column 24: the range line, then the orientation letter.
std::string row30(const std::string& range, const std::string& letter) {
    std::string row = range;
    row.resize(23, ' ');
    return row + letter;
}

TEST(MagsLine, RangeOfDrawnStarsAndOrientation) {
    struct Case {
        std::vector<TestStar> stars;
        std::int16_t limit;  // 0: magFaintest
        std::int16_t flip;
        std::string row30;
    };
    const Case cases[] = {
        {{{0, 0, 85}, {10, 10, 105}, {20, 20, 125}}, 0, 1, row30("mags 85 to 125 ", "S")},
        {{{0, 0, 85}, {10, 10, 105}, {20, 20, 125}}, 0, -1, row30("mags 85 to 125 ", "N")},
        // A star with mag 0 counts as the faintest.
        {{{0, 0, 85}, {10, 10, 105}, {20, 20, 0}}, 0, 1, row30("mags 85 to 105 ", "S")},
        // Stars outside the window or fainter than the limit do not count.
        {{{-500, 0, 60}, {10, 10, 105}, {20, 20, 125}}, 110, 1, row30("mags 105 to 105 ", "S")},
        // No star with a magnitude above 1: no range.
        {{{0, 0, 0}, {10, 10, 1}}, 0, 1, row30("", "S")},
        // No star drawn at all.
        {{{-500, 0, 90}, {900, 10, 95}}, 0, 1, row30("", "S")},
    };
    for (const Case& c : cases) {
        ChartRig rig;
        SkyplotState& s = rig.state;
        placeStars(s, c.stars);
        if (c.limit != 0) {
            s.magLimit = c.limit;
        }
        s.flipSign = c.flip;
        computeRadiusPerMag(s);
        drawChart(s);
        EXPECT_EQ(rig.screen.rowText(30).substr(0, 24), c.row30);
        EXPECT_EQ(rig.screen.cell(30, 24).colour, 15);
        if (c.row30[0] == 'm') {
            EXPECT_EQ(rig.screen.cell(30, 1).colour, 15);
        }
        // Nothing scrolled: the headings are still on rows 1 to 3.
        EXPECT_EQ(rig.screen.cursorRow(), 30);
    }
}

TEST(PlotRight, GrowsWithEpochLineLabelsAndList) {
    ChartRig rig;
    SkyplotState& s = rig.state;
    placeStars(s, {{160, 0, 100, "100", "ABCDEFGH"}, {160, 40, 100, "100", std::string(100, 'W')}});
    s.epochLine = std::string(50, 'e');
    drawChart(s);
    EXPECT_EQ(s.plotRight, 400);
    s.displayMode = 2;
    s.starLegend[2] = "";
    drawChart(s);
    // Star 1's label starts at 190 + 160 + 2 + 3 = 355 and has 8 glyphs.
    EXPECT_EQ(s.plotRight, 355 + 64);
    s.starLegend[2] = std::string(100, 'W');
    drawChart(s);
    // A label reaching past the screen widens the picture past the screen's
    // edge, to the x after its last glyph, drawn or not.
    EXPECT_EQ(s.plotRight, 355 + 100 * 8);
    s.displayMode = 0;
    s.epochLine = std::string(100, 'e');
    drawChart(s);
    EXPECT_EQ(s.plotRight, 800);
    // Wider than a 16-bit value holds: the largest one.
    s.epochLine = std::string(5000, 'e');
    drawChart(s);
    EXPECT_EQ(s.plotRight, 32767);
}

TEST(Ticks, OneEverySixtyOverChartScaleUnits) {
    ChartRig rig;
    SkyplotState& s = rig.state;
    placeStars(s, {{-1000, -1000, 100}});
    s.viewScale = 0.02f;  // 3000 chart units per tick: 60 pixels
    drawChart(s);
    for (int d = 0; d <= 410; ++d) {
        const bool tick = d % 60 == 0;
        EXPECT_EQ(rig.pixel(12, 462 - d), tick ? 15 : 0) << d;
        if (8 + d < 370) {
            EXPECT_EQ(rig.pixel(8 + d, 458), tick ? 15 : 0) << d;
        }
    }
    // Panning and flipping do not move them.
    const std::vector<std::uint8_t> ticks = rig.picture();
    s.viewCentreX = 777;
    s.flipSign = -1;
    drawChart(s);
    for (int d = 0; d <= 410; ++d) {
        for (int x = 8; x <= 12; ++x) {
            ASSERT_EQ(rig.pixel(x, 462 - d), ticks[(462 - d) * 640 + x]) << d;
        }
        for (int y = 458; y <= 462 && 8 + d < 370; ++y) {
            ASSERT_EQ(rig.pixel(8 + d, y), ticks[y * 640 + 8 + d]) << d;
        }
    }
}

TEST(Ticks, BottomTicksStopLeftOfColumn370) {
    ChartRig rig;
    SkyplotState& s = rig.state;
    placeStars(s, {{-1000, -1000, 100}});
    s.viewScale = 61.0f / 3000.0f;  // ticks at 0, 61, ... 366
    drawChart(s);
    EXPECT_EQ(rig.pixel(12, 462 - 366), 15);
    EXPECT_EQ(rig.pixel(8 + 305, 458), 15);
    EXPECT_EQ(rig.pixel(8 + 366, 458), 0);
}

TEST(Ticks, CloserThanHalfAPixelTheyPileUpAndTheLoopEnds) {
    struct Case {
        float chartScale;
        float viewScale;
        int topTick;  // highest tick offset drawn on the left side; -1: only 0
    };
    const Case cases[] = {
        {0.02f, 0.0001f, 410},  // 0.3 pixels per tick: every offset
        {0.02f, 0.0f, -1},      // no step at all
        {0.02f, 1e-30f, -1},    // t stops growing long before a pixel
        {0.02f, std::numeric_limits<float>::quiet_NaN(), -1},
        {-0.02f, 0.02f, -1},  // ticks run away below the frame
        {0.0f, 0.02f, -1},    // infinite step
    };
    for (const Case& c : cases) {
        ChartRig rig;
        SkyplotState& s = rig.state;
        placeStars(s, {{0, 0, 100}});
        s.chartScale = c.chartScale;
        s.viewScale = c.viewScale;
        drawChart(s);
        EXPECT_EQ(rig.pixel(12, 462), 15);
        if (c.topTick > 0) {
            for (int d = 0; d <= c.topTick; ++d) {
                ASSERT_EQ(rig.pixel(11, 462 - d), 15) << d;
            }
        } else {
            EXPECT_EQ(rig.pixel(11, 461), 0) << c.chartScale << " " << c.viewScale;
        }
    }
}

// The tick loop taken literally: every tick summed in single precision, each
// drawn, until d passes 410 (or -640: nothing below that is on the screen) or
// t stops growing. A tick drawn again covers the same pixels, so only the
// offsets are kept and drawn once each.
std::vector<int> literalTickOffsets(float chartScale, float viewScale) {
    std::vector<int> offsets = {0};
    const float step = 60.0f / chartScale;
    float t = 0.0f;
    while (true) {
        const float next = t + step;
        if (std::isnan(next) || next == t) {
            break;
        }
        t = next;
        // Rounded to the nearest, ties to even (the default rounding mode).
        const float p = std::nearbyint(t * viewScale);
        if (!(p <= 410.0f && p >= -640.0f)) {
            break;
        }
        const int d = static_cast<int>(p);
        if (d != offsets.back()) {
            offsets.push_back(d);
        }
    }
    return offsets;
}

// Ticks far closer than a pixel, at extreme scales: the picture is the one the
// literal loop draws, tick for tick, whether the ticks climb past the frame's
// top, stop where the sum stops growing, or run down off the screen.
TEST(Ticks, ExtremeScalesDrawWhatTheLiteralLoopDraws) {
    struct Case {
        float chartScale;
        float viewScale;
    };
    const Case cases[] = {
        {0.02f, 1e-6f},  // 3000 units a tick, 0.003 pixels: past the top
        // The sum stops growing inside the frame, at a t whose offset lies on
        // a rounding boundary (200.5 and 300.5, rounded to even): one tick
        // step more would draw one tick more.
        {40.0f, 5.97536564e-06f},    // a step of 1.5: sums that tie between floats
        {0.0173f, 4.37285053e-09f},  // a step with every mantissa bit in use
        {-0.02f, 1e-6f},             // ticks run down off the screen
        {0.02f, -1e-6f},             // a negative scale: down off the screen too
        {1e-30f, 1e-33f},            // steps near the float limits
        {1e30f, 1e26f},
        {0.02f, 0.00057f},  // 1.71 pixels a tick: gaps between the ticks
        {3.0f, 0.001f},     // a fifth of a pixel a tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chartScale) + " " + std::to_string(c.viewScale));
        // No star within the limit, so no "mags" line covers the ticks below
        // the frame.
        ChartRig rig;
        SkyplotState& s = rig.state;
        placeStars(s, {{0, 0, 100}});
        s.magLimit = 99;
        s.chartScale = c.chartScale;
        s.viewScale = c.viewScale;
        drawChart(s);

        // The same chart without ticks past the first, then the literal ticks.
        ChartRig reference;
        SkyplotState& r = reference.state;
        placeStars(r, {{0, 0, 100}});
        r.magLimit = 99;
        r.chartScale = std::numeric_limits<float>::quiet_NaN();
        r.viewScale = c.viewScale;
        drawChart(r);
        const std::vector<int> offsets = literalTickOffsets(c.chartScale, c.viewScale);
        ASSERT_GT(offsets.size(), 1u);
        for (int d : offsets) {
            reference.screen.drawLine(8, 462 - d, 12, 462 - d, 15);
            if (8 + d < 370) {
                reference.screen.drawLine(8 + d, 462, 8 + d, 458, 15);
            }
        }
        EXPECT_TRUE(samePicture(rig.picture(), reference.picture(), "extreme-ticks"));
    }
}

// Redraws over a sweep of scales from one float limit to the other, many of
// which took 2^24 tick steps each: the ticks closer than a quarter pixel fill
// the left side from the corner up without a gap.
TEST(Ticks, SweepOfExtremeScalesEnds) {
    ChartRig rig;
    SkyplotState& s = rig.state;
    placeStars(s, {{0, 0, 100}});
    int sweeps = 0;
    for (int a = -38; a <= 38; a += 4) {
        for (int b = -38; b <= 38; b += 4) {
            s.chartScale = 0.7f * std::pow(10.0f, static_cast<float>(a));
            s.viewScale = 1.3f * std::pow(10.0f, static_cast<float>(b));
            drawChart(s);
            ++sweeps;
            ASSERT_EQ(rig.pixel(11, 462), 15);
            const double pixelStep = 60.0 / s.chartScale * s.viewScale;
            if (pixelStep > 1e-5 && pixelStep < 0.25) {
                int top = 0;
                while (top < 410 && rig.pixel(11, 461 - top) == 15) {
                    ++top;
                }
                for (int d = top + 1; d <= 410; ++d) {
                    ASSERT_EQ(rig.pixel(11, 462 - d), 0) << a << " " << b << " " << d;
                }
            }
        }
    }
    EXPECT_EQ(sweeps, 20 * 20);
}

TEST(Interruption, KeysThatStartAnotherRedrawCutTheDotPassShort) {
    struct Case {
        std::string key;
        float viewScale;
        bool lettering;
        bool interrupts;
    };
    const Case cases[] = {
        {"M", 0.02f, false, true},       {"m", 0.02f, false, true},
        {"P", 0.02f, false, false},      {"p", 0.02f, false, false},
        {"Z", 0.05f, false, true},       {"Z", 0.06f, false, false},
        {"X", 0.0031f, false, true},     {"X", 0.003f, false, false},
        {"C", 0.02f, false, false},      {"C", 0.02f, true, true},
        {"{Tab}", 0.02f, false, true},   {"{Esc}", 0.02f, false, true},
        {"{Up}", 0.02f, false, true},    {"{Left}", 0.02f, false, true},
        {"{Right}", 0.02f, false, true}, {"{Down}", 0.02f, false, true},
        {"{Home}", 0.02f, false, false}, {"{F8}", 0.02f, false, false},
        {"q", 0.02f, false, true},       {"i", 0.02f, false, true},
        {"y", 0.02f, false, false},      {"{Enter}", 0.02f, false, false},
    };
    for (const Case& c : cases) {
        ChartRig rig;
        SkyplotState& s = rig.state;
        std::vector<TestStar> stars;
        for (int i = 0; i < 10; ++i) {
            stars.push_back({i * 500 - 2500, 0, static_cast<std::int16_t>(100 + i)});
        }
        placeStars(s, stars);
        s.viewScale = c.viewScale;
        s.letteringAvailable = c.lettering;
        s.outputRequest = 3;
        rig.backend.type("{wait 3}" + c.key);
        drawChart(s);
        EXPECT_EQ(s.outputRequest, 0) << c.key;
        EXPECT_EQ(s.pendingKey.empty(), !c.interrupts) << c.key;
        // The key came at the fourth star: the range line is drawn only when the
        // drawing completed.
        EXPECT_EQ(rig.screen.rowText(30).substr(23, 1), c.interrupts ? " " : "S") << c.key;
        if (c.interrupts) {
            EXPECT_EQ(rig.backend.polls(), 4u) << c.key;
        }
    }
}

}  // namespace
}  // namespace skyplot
