// The three heading rows of a chart, read back through the chart reader
// skyplot uses: row 1 stays the epoch line whatever the name, every row fits
// the 80 columns where it can, and the frame line stays the frame line.
#include "makechart/text/chart_headings.h"

#include <gtest/gtest.h>

#include "chart/chart_file.h"
#include "chart/chart_text.h"
#include "makechart/text/chart_writer.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;

ChartDescription rAnd() {
    ChartDescription d;
    d.name = "R And";
    d.type = "M";
    d.range = "5.8-15.2V";
    d.centre = {6.0079167, 38.5772222};
    d.fieldArcmin = 60.0;
    d.tickArcmin = 5;
    d.faintestHeld = 10.4;
    d.starsWritten = 21;
    d.source = "Stellarium catalogue";
    return d;
}

// The rows as skyplot holds them after loading a chart with these headings.
struct Rows {
    std::string epochLine;
    std::string frameLine;
    std::string frameNextLine;
    float scale = 0.0f;
};

Rows load(const ChartHeadings& h) {
    TempFolder folder("headings");
    Chart c;
    c.headings = h.headings;
    c.frameLine = h.frameLine;
    c.scaleLine = h.scaleLine;
    ChartStar a;
    a.point = {100, 100};
    ChartStar v;
    v.point = {5000, 5000};
    v.isVariable = true;
    c.stars = {a, v};
    const auto p = folder.path() / "H.CHT";
    writeChartFile(p, makeChartText(c).text, false);
    chart::ChartModel state;
    EXPECT_EQ(chart::loadChartFile(state, p.string()), 2);
    return {state.epochLine, state.frameLine, state.frameNextLine, state.chartScale};
}

TEST(ChartHeadings, TheThreeRows) {
    const ChartHeadings h = composeHeadings(rAnd());
    ASSERT_EQ(h.headings.size(), 1u);
    EXPECT_EQ(h.headings[0], "R And  M  5.8-15.2V  RA 00 24 01.9 Dec +38 34 38 (2000)");
    // Row 2 is no wider than row 1, which sets the width of skyplot's exports:
    // the source is cut at a word.
    EXPECT_EQ(h.frameLine, "frame 60' x 60'  21 stars to 10.4  Stellarium");
    EXPECT_EQ(h.scaleLine, "ticks 5'  SCALE 0.02");
    const Rows r = load(h);
    EXPECT_EQ(r.epochLine, "R And M 5.8-15.2V RA 00 24 01.9 Dec +38 34 38 (2000)");
    EXPECT_EQ(r.frameLine, "frame 60' x 60' 21 stars to 10.4 Stellarium");
    EXPECT_EQ(r.frameNextLine, "ticks 5' SCALE 0.02");
    EXPECT_FLOAT_EQ(r.scale, 0.02f);
}

TEST(ChartHeadings, RowsThatWouldNotFitOrNotPass) {
    const std::string longTitle(5000, 'T');
    struct Case {
        const char* what;
        std::string name;
        std::string type;
        ChartEpoch epoch;
        bool mirrored;
        std::size_t leftOut;
    };
    const Case cases[] = {
        {"long name and type", "ASASSN-V J213939.30+471424.9", "ROT+ELL+BY:+GDOR:+DSCT|EA+UV",
         ChartEpoch::j2000, false, 0},
        {"a 5000-character title", longTitle, "", ChartEpoch::j2000, false, 0},
        {"2000 early in the name", "V2000 Sgr", "NA", ChartEpoch::j2000, false, 0},
        {"1950 early, chart of 1950", "N1950 Aql", "NA", ChartEpoch::b1950, false, 0},
        {"2000 early, chart of 1950", "V2000 Sgr", "NA", ChartEpoch::b1950, false, 0},
        {"mirrored, with stars left out", "R And", "M", ChartEpoch::j2000, true, 9964123},
    };
    for (const Case& c : cases) {
        ChartDescription d = rAnd();
        d.name = c.name;
        d.type = c.type;
        d.epoch = c.epoch;
        d.mirrored = c.mirrored;
        d.starsLeftOut = c.leftOut;
        d.source = "table a-rather-long-name-of-a-photometry-table-file.csv";
        const ChartHeadings h = composeHeadings(d);
        const Rows r = load(h);
        const std::string epoch = c.epoch == ChartEpoch::j2000 ? "(2000)" : "(1950)";
        // The epoch line is the composed row, with the centre whole.
        EXPECT_EQ(r.epochLine, chart::reduceSpaceRuns(h.headings.back())) << c.what;
        EXPECT_NE(r.epochLine.find("RA 00 24 01.9 Dec +38 34 38 " + epoch), std::string::npos)
            << c.what << ": " << r.epochLine;
        EXPECT_LE(h.headings.back().size(), kHeadingColumns) << c.what;
        EXPECT_LE(h.frameLine.size(), kHeadingColumns) << c.what;
        EXPECT_EQ(r.frameLine.rfind("frame 60' x 60' ", 0), 0u) << c.what;
        EXPECT_FLOAT_EQ(r.scale, 0.02f) << c.what;
        // A name cut to fit is kept whole on a heading line before.
        if (c.name.size() > 40) {
            ASSERT_EQ(h.headings.size(), 2u) << c.what;
            EXPECT_EQ(h.headings[0], c.name);
        }
        if (c.mirrored) {
            EXPECT_NE(r.frameLine.find("9964123 left out"), std::string::npos) << r.frameLine;
            EXPECT_EQ(r.frameLine.rfind("frame 60' x 60' mirrored ", 0), 0u) << r.frameLine;
        }
    }
}

TEST(ChartHeadings, RowTwoKeepsWholeWordsAndTheChartId) {
    struct Case {
        const char* what;
        bool mirrored;
        std::size_t stars;
        std::size_t leftOut;
        bool id;
        const char* frameLine;
    };
    const Case cases[] = {
        {"one star", false, 1, 0, false, "frame 60' x 60'  1 star to 10.4  Stellarium catalogue"},
        {"mirrored: the source loses a word, never a part of one", true, 21, 0, false,
         "frame 60' x 60'  mirrored  21 stars to 10.4  Stellarium"},
        {"the ID: the source gives way", false, 21, 0, true,
         "frame 60' x 60'  21 stars to 10.4  Stellarium  ID 0000000"},
        {"mirrored with stars left out and the ID: past the width, all whole", true, 21, 9964123,
         true, "frame 60' x 60' mirrored 21 stars to 10.4, 9964123 left out ID 0000000"},
    };
    for (const Case& c : cases) {
        ChartDescription d = rAnd();
        d.name = "R Andromedae";  // row 1, and so row 2, 58 characters wide
        d.source = "Stellarium catalogue";
        d.mirrored = c.mirrored;
        d.starsWritten = c.stars;
        d.starsLeftOut = c.leftOut;
        d.withChartId = c.id;
        EXPECT_EQ(composeHeadings(d).frameLine, c.frameLine) << c.what;
    }
    // Joined catalogues give way a whole name at a time.
    ChartDescription d = rAnd();
    d.name = "R Andromedae";
    d.source = "UCAC4+Tycho-2+Stellarium";
    d.withChartId = true;
    EXPECT_EQ(composeHeadings(d).frameLine,
              "frame 60' x 60' 21 stars to 10.4 UCAC4+Tycho-2 ID 0000000");
}

TEST(ChartHeadings, TheEpochTestAsTheReaderHasIt) {
    const struct {
        const char* line;
        bool passes;
    } cases[] = {
        {"RA 00 24 01.9 Dec +38 34 38 (2000)", true},
        {"V2000 Sgr RA 00 24 01.9 (2000)", false},  // the first "2000" counts: 2
        {"x2000 1950", false},                      // 2 OR 7 = 7
        {"ab2000xxxxxxxxx1950", true},              // 3 OR 16 = 19
        {"12345678901234 1950", false},             // 16 alone
        {"123456789012345 1950", true},             // 17
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passesEpochTest(c.line), c.passes) << c.line;
    }
}

}  // namespace
}  // namespace makechart
