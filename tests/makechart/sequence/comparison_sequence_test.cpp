// The comparison sequence: the range read from the variable table, the rules a
// comparison star passes (in the range, not variable, no bright neighbour, a
// label clear of every label and dot in skyplot's home view, 0.2 magnitudes
// apart, at most N), checked on small tables made here and on a chart of R And
// read back through the chart library.
#include "makechart/sequence/comparison_sequence.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chart/chart_file.h"
#include "chart/star_table.h"
#include "chart/view_mapping.h"
#include "makechart/catalogues/variable_table.h"
#include "makechart/make_chart.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;
using testing::TempFolder;

TEST(ComparisonSequence, RangesAsTheVariableTableWritesThem) {
    struct Case {
        const char* range;
        std::optional<double> maximum;
        std::optional<double> minimum;
    };
    const Case cases[] = {
        {"5.8 - 15.2 V", 5.8, 15.2},      {"10.92 (0.67) V", 10.92, 11.59},
        {"6.2 - <14.0 p", 6.2, 14.0},     {"3.0", 3.0, std::nullopt},
        {"", std::nullopt, std::nullopt}, {"V", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<double> maximum;
        std::optional<double> minimum;
        parseRange(c.range, maximum, minimum);
        ASSERT_EQ(maximum.has_value(), c.maximum.has_value()) << c.range;
        ASSERT_EQ(minimum.has_value(), c.minimum.has_value()) << c.range;
        if (maximum) {
            EXPECT_NEAR(*maximum, *c.maximum, 1e-9) << c.range;
        }
        if (minimum) {
            EXPECT_NEAR(*minimum, *c.minimum, 1e-9) << c.range;
        }
    }
}

TEST(ComparisonSequence, KnownVariablesFromTheTableAndPlaces) {
    TempFolder folder("variables");
    const auto table = folder.write("gcvs.dat",
                                    "1901\tR And\tM\t5.8\n"
                                    "# 77\tcomment\n"
                                    "116287\tZ And\tZAND\n"
                                    "x12\tbad\n"
                                    "\tno number\n"
                                    "120417\tbeyond Hipparcos\n"
                                    "42\tlast line without an end");
    KnownVariables known;
    known.addHipsOf(table);
    known.addHipsOf(folder.path() / "missing.dat");
    known.addPlace(10.0, 20.0);
    auto hipStar = [](std::int32_t hip) {
        CatalogueStar s;
        s.hip = hip;
        s.raDeg = 200.0;
        return s;
    };
    for (std::int32_t hip : {1901, 116287, 42}) {
        EXPECT_TRUE(known.contains(hipStar(hip))) << hip;
    }
    for (std::int32_t hip : {77, 12, 120417, 1902}) {
        EXPECT_FALSE(known.contains(hipStar(hip))) << hip;
    }
    CatalogueStar near;
    near.raDeg = 10.0;
    near.decDeg = 20.0 + 2.0 / 3600.0;
    EXPECT_TRUE(known.contains(near));
    near.decDeg = 20.0 + 4.0 / 3600.0;
    EXPECT_FALSE(known.contains(near));
}

struct Placed {
    std::int32_t x;
    std::int32_t y;
    std::int16_t mag;
    bool knownVariable;
};

// An ordered table of these stars with its home view; the variable is the
// first star given, and its position is returned.
int tableOf(const std::vector<Placed>& placed, chart::ChartModel& table,
            std::vector<SequenceStar>& stars) {
    const auto n = static_cast<std::int16_t>(placed.size());
    chart::createStarTable(table, n);
    for (int i = 1; i <= n; ++i) {
        const Placed& p = placed[static_cast<std::size_t>(i - 1)];
        chart::storeStar(table, i, {p.x, p.y, p.mag, 2}, std::to_string(p.mag),
                         std::to_string(i - 1));
    }
    chart::orderStars(table);
    chart::computeHomeView(table);
    stars.assign(placed.size(), {});
    int variable = 0;
    for (int i = 1; i <= n; ++i) {
        const std::size_t k = std::stoul(table.starLegend[static_cast<std::size_t>(i)]);
        stars[static_cast<std::size_t>(i - 1)] = {placed[k].mag, placed[k].knownVariable};
        if (k == 0) {
            variable = i;
        }
    }
    return variable;
}

// The labelled stars of a lettering, by their magnitude field.
std::vector<int> labelled(const chart::ChartModel& table, const std::vector<std::string>& fields) {
    std::vector<int> mags;
    for (int i = 1; i <= table.starCount; ++i) {
        if (!fields[static_cast<std::size_t>(i)].empty()) {
            mags.push_back(table.stars[static_cast<std::size_t>(i)].mag);
        }
    }
    return mags;
}

TEST(ComparisonSequence, RulesOnASmallField) {
    // A 30' field (18000 units): the variable in the middle, corner stars that
    // fix the extents, and candidates far from each other.
    const std::vector<Placed> placed = {
        {9000, 9000, 90, false},     // the variable, 9.0 at maximum
        {0, 0, 130, false},          // corners: too faint for the window
        {18000, 18000, 130, false},  //
        {3000, 3000, 85, false},     // 8.5: half a magnitude above 9.0
        {3000, 15000, 80, false},    // 8.0: too bright
        {15000, 3000, 95, false},    // chosen
        {15000, 15000, 96, false},   // 0.1 from 9.5: not both
        {6000, 12000, 100, true},    // a known variable
        {12000, 6000, 100, false},   // chosen: its neighbour 20" away is 2.5 fainter
        {12200, 6000, 125, false},   //
        {6000, 6000, 105, false},    // a 10.7 neighbour 20" away: not clear
        {6000, 6200, 107, false},    //
        {5000, 9000, 110, false},    // chosen
        {9000, 13000, 125, false},   // fainter than the minimum
    };
    chart::ChartModel table;
    std::vector<SequenceStar> stars;
    const int variable = tableOf(placed, table, stars);
    SequenceRequest request;
    request.most = 12;
    request.maximum = 9.0;
    request.minimum = 12.0;
    request.depth = 13.0;
    const std::vector<std::string> fields = chooseComparisons(table, stars, variable, request);
    EXPECT_TRUE(fields[static_cast<std::size_t>(variable)].empty());
    const std::vector<int> mags = labelled(table, fields);
    // 8.5, one of 9.5 and 9.6, 10.0 (the star with only a far fainter
    // neighbour), 11.0; never 8.0, the known variable, 10.5, 10.7 or 12.5.
    ASSERT_EQ(mags.size(), 4u) << ::testing::PrintToString(mags);
    EXPECT_EQ(mags[0], 85);
    EXPECT_TRUE(mags[1] == 95 || mags[1] == 96);
    EXPECT_EQ(mags[2], 100);
    EXPECT_EQ(mags[3], 110);
    for (int i = 1; i <= table.starCount; ++i) {
        const std::string& f = fields[static_cast<std::size_t>(i)];
        if (!f.empty()) {
            EXPECT_EQ(f, std::to_string(table.stars[static_cast<std::size_t>(i)].mag));
            EXPECT_FALSE(stars[static_cast<std::size_t>(i - 1)].knownVariable);
        }
    }
    // At most two, spanning the window; letters in table order.
    request.most = 2;
    request.labels = LabelStyle::letters;
    const std::vector<std::string> two = chooseComparisons(table, stars, variable, request);
    const std::vector<int> twoMags = labelled(table, two);
    EXPECT_EQ(twoMags, (std::vector<int>{85, 110}));
    std::vector<std::string> letters;
    for (const std::string& f : two) {
        if (!f.empty()) {
            letters.push_back(f);
        }
    }
    EXPECT_EQ(letters, (std::vector<std::string>{"A", "B"}));
    request.most = 0;
    EXPECT_TRUE(labelled(table, chooseComparisons(table, stars, variable, request)).empty());
}

TEST(ComparisonSequence, NoLabelOverADot) {
    // Two stars side by side in the home view: the left one's label would
    // cover the right one's dot, so only the right one is labelled.
    const std::vector<Placed> placed = {
        {9000, 9000, 90, false},         {0, 0, 130, false},
        {18000, 18000, 130, false},      {3000, 3000, 95, false},
        {3000 + 1500, 3000, 100, false},
    };
    chart::ChartModel table;
    std::vector<SequenceStar> stars;
    const int variable = tableOf(placed, table, stars);
    SequenceRequest request;
    request.most = 12;
    request.maximum = 9.0;
    request.minimum = 12.0;
    request.depth = 13.0;
    EXPECT_EQ(labelled(table, chooseComparisons(table, stars, variable, request)),
              (std::vector<int>{100}));
}

// A chart of R And read back: the lettering's labels are their stars' magnitude
// fields, and every rule holds in the home view the reader computes.
TEST(ComparisonSequence, RAndChartOpensWithItsSequence) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("sequence");
    Options o;
    o.name = "R And";
    o.fieldArcmin = 60.0;
    o.starsDir = installedStars();
    o.searchCatalogueFolders = false;
    o.output = folder.path() / "R_AND.CHT";
    const MadeChart made = makeChart(o);
    chart::ChartModel c;
    ASSERT_GT(chart::loadChartFile(c, o.output.string()), 10);
    ASSERT_TRUE(c.letteringAvailable);
    ASSERT_GT(c.variableStar, 0);
    const std::vector<VariableStar> variables =
        readVariableTable(installedStars() / "gcvs_hip_part.dat");
    const float radiusPerMag = chart::radiusPerMagFor(c.magLimit, c.magBrightest);
    struct Box {
        int left, top, right, bottom;
    };
    std::vector<Box> labels;
    std::vector<int> mags;
    for (int i = 1; i <= c.starCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::string& letter = c.starLetter[k];
        if (letter.empty()) {
            continue;
        }
        EXPECT_NE(i, c.variableStar);
        EXPECT_EQ(letter, c.starMagText[k]);
        EXPECT_GE(c.stars[k].mag, 53);   // at most half a magnitude above 5.8
        EXPECT_LE(c.stars[k].mag, 105);  // the catalogue's depth
        for (const VariableStar& v : variables) {
            EXPECT_NE("HIP " + std::to_string(v.hip), c.starLegend[k]);
        }
        mags.push_back(c.stars[k].mag);
        const chart::ScreenPoint p = chart::mapStar(c, i, 1);
        const int r = chart::starRadius(c, i, radiusPerMag);
        labels.push_back(
            {p.x + r + 3, p.y - 3, p.x + r + 3 + 8 * static_cast<int>(letter.size()), p.y + 5});
        // No other dot under the label.
        for (int j = 1; j <= c.starCount; ++j) {
            if (j == i) {
                continue;
            }
            const chart::ScreenPoint q = chart::mapStar(c, j, 1);
            const int rq =
                std::max(chart::starRadius(c, j, radiusPerMag), j == c.variableStar ? 8 : 0);
            const Box& l = labels.back();
            EXPECT_FALSE(l.left < q.x + rq + 1 && q.x - rq < l.right && l.top < q.y + rq + 1 &&
                         q.y - rq < l.bottom)
                << "label " << letter << " over star " << j;
        }
    }
    EXPECT_EQ(made.chart.comparisons, mags.size());
    ASSERT_GE(mags.size(), 4u);
    EXPECT_LE(mags.size(), 12u);
    for (std::size_t a = 0; a < mags.size(); ++a) {
        for (std::size_t b = a + 1; b < mags.size(); ++b) {
            EXPECT_GE(std::abs(mags[a] - mags[b]), 2);
            const Box& x = labels[a];
            const Box& y = labels[b];
            EXPECT_FALSE(x.left < y.right && y.left < x.right && x.top < y.bottom &&
                         y.top < x.bottom);
        }
    }
}

}  // namespace
}  // namespace makechart
