// The comparison sequence: the range read from the variable table, the rules a
// comparison star passes (in the range, not variable, no bright neighbour, a
// label clear of every label and dot in skyplot's home view, 0.2 magnitudes
// apart, at most N), checked on small tables made here and on a chart of R And
// read back through the chart library.
#include "makechart/sequence/comparison_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

TEST(ComparisonSequence, HowMuchTheTablesVariablesVary) {
    TempFolder folder("variation");
    const auto table = folder.write("gcvs.dat",
                                    "110991\tdel Cep\tDCEP\t3.48\t0\t4.37\t\tV\n"
                                    "109492\tzet Cep\tE:\t3.50\t0\t3.54\t\tHp\n"
                                    "109857\teps Cep\tDSCTC\t4.15\t0\t4.21\t\tV\n"
                                    "5\tX And\tELL\t10.92\t1\t0.05\t\tV\n"
                                    "6\tY And\tELL\t10.92\t1\t0.15\t\tV\n"
                                    "114345\tRZ And\tCST\t9.43\t0\t\t\tV\n"
                                    // A huge line keeps its first columns.
                                    "8\tBig\tM\t5.0\t0\t9.0\t" +
                                        std::string(200000, 'x') +
                                        "\n"
                                        "9\tCR ends\tE:\t3.50\t0\t3.54\r\n"
                                        "10\tlast line without an end\tM");
    KnownVariables known;
    known.addHipsOf(table);
    const struct {
        std::int32_t hip;
        Variation variation;
    } cases[] = {
        {110991, Variation::variable},      {109492, Variation::microVariable},
        {109857, Variation::microVariable}, {5, Variation::microVariable},
        {6, Variation::variable},           {114345, Variation::constant},
        {7, Variation::constant},           {8, Variation::variable},
        {9, Variation::microVariable},      {10, Variation::variable},
    };
    for (const auto& c : cases) {
        CatalogueStar s;
        s.hip = c.hip;
        EXPECT_EQ(known.variationOf(s), c.variation) << c.hip;
    }
    // A place adds its own, and the stronger counts.
    known.addPlace(10.0, 20.0, Variation::variable);
    CatalogueStar s;
    s.hip = 109492;
    s.raDeg = 10.0;
    s.decDeg = 20.0;
    EXPECT_EQ(known.variationOf(s), Variation::variable);
}

struct Placed {
    std::int32_t x;
    std::int32_t y;
    std::int16_t mag;
    Variation variation = Variation::constant;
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
        stars[static_cast<std::size_t>(i - 1)] = {placed[k].mag, placed[k].variation};
        if (k == 0) {
            variable = i;
        }
    }
    return variable;
}

// The labelled stars of a lettering, by their magnitude field.
std::vector<int> labelled(const chart::ChartModel& table, const ComparisonChoice& choice) {
    std::vector<int> mags;
    for (int i = 1; i <= table.starCount; ++i) {
        if (!choice.fields[static_cast<std::size_t>(i)].empty()) {
            mags.push_back(table.stars[static_cast<std::size_t>(i)].mag);
        }
    }
    EXPECT_EQ(mags.size(), choice.chosen);
    return mags;
}

SequenceRequest range9to12() {
    SequenceRequest request;
    request.most = 12;
    request.maximum = 9.0;
    request.minimum = 12.0;
    request.depth = 13.0;
    return request;
}

TEST(ComparisonSequence, RulesOnASmallField) {
    // A 30' field (18000 units): the variable in the middle, corner stars that
    // fix the extents, and candidates far from each other.
    std::vector<Placed> placed = {
        {9000, 9000, 90},                         // the variable, 9.0-12.0
        {0, 0, 130},                              // corners: too faint for the span
        {18000, 18000, 130},                      //
        {3000, 3000, 85},                         // 8.5: a little above 9.0
        {3000, 15000, 80},                        // 8.0: too bright
        {15000, 3000, 95},                        // chosen
        {15000, 15000, 96},                       // 0.1 from 9.5: not both
        {6000, 12000, 100, Variation::variable},  // a variable
        {12000, 6000, 100},                       // chosen: its neighbour 20" away is 2.5 fainter
        {12200, 6000, 125},                       //
        {6000, 6000, 105},                        // a 10.7 neighbour 20" away: not clear
        {6000, 6200, 107},                        //
        {5000, 9000, 110},                        // chosen
        {16000, 9000, 124},                       // 12.4: past the minimum, chosen
    };
    chart::ChartModel table;
    std::vector<SequenceStar> stars;
    int variable = tableOf(placed, table, stars);
    SequenceRequest request = range9to12();
    const ComparisonChoice choice = chooseComparisons(table, stars, variable, request);
    EXPECT_TRUE(choice.fields[static_cast<std::size_t>(variable)].empty());
    EXPECT_NEAR(choice.spanBright, 8.8, 1e-9);
    EXPECT_NEAR(choice.spanFaint, 12.5, 1e-9);
    // 8.5, one of 9.5 and 9.6, 10.0 (the star with only a far fainter
    // neighbour), 11.0 and 12.4; never 8.0, the variable, 10.5, 10.7 or the
    // 12.5 beside the 10.0.
    const std::vector<int> mags = labelled(table, choice);
    ASSERT_EQ(mags.size(), 5u) << ::testing::PrintToString(mags);
    EXPECT_EQ(mags[0], 85);
    EXPECT_TRUE(mags[1] == 95 || mags[1] == 96);
    EXPECT_EQ(mags[2], 100);
    EXPECT_EQ(mags[3], 110);
    EXPECT_EQ(mags[4], 124);
    for (int i = 1; i <= table.starCount; ++i) {
        const std::string& f = choice.fields[static_cast<std::size_t>(i)];
        if (!f.empty()) {
            EXPECT_EQ(f, std::to_string(table.stars[static_cast<std::size_t>(i)].mag));
            EXPECT_NE(stars[static_cast<std::size_t>(i - 1)].variation, Variation::variable);
        }
    }
    // At most two: the two ends; letters in table order.
    request.most = 2;
    request.labels = LabelStyle::letters;
    const ComparisonChoice two = chooseComparisons(table, stars, variable, request);
    EXPECT_EQ(labelled(table, two), (std::vector<int>{85, 124}));
    std::vector<std::string> letters;
    for (const std::string& f : two.fields) {
        if (!f.empty()) {
            letters.push_back(f);
        }
    }
    EXPECT_EQ(letters, (std::vector<std::string>{"A", "B"}));
    request.most = 0;
    EXPECT_TRUE(labelled(table, chooseComparisons(table, stars, variable, request)).empty());
    // The chart's depth ends the span before the minimum does.
    request = range9to12();
    request.depth = 11.5;
    const ComparisonChoice shallow = chooseComparisons(table, stars, variable, request);
    EXPECT_NEAR(shallow.spanFaint, 11.5, 1e-9);
    EXPECT_EQ(labelled(table, shallow).back(), 110);
    // A micro-variable is as good as a constant star.
    placed[7].variation = Variation::microVariable;
    placed[8].variation = Variation::variable;
    variable = tableOf(placed, table, stars);
    const ComparisonChoice micro = chooseComparisons(table, stars, variable, range9to12());
    EXPECT_EQ(labelled(table, micro), (std::vector<int>{85, 95, 100, 110, 124}));
    for (int i = 1; i <= table.starCount; ++i) {
        if (!micro.fields[static_cast<std::size_t>(i)].empty()) {
            EXPECT_NE(stars[static_cast<std::size_t>(i - 1)].variation, Variation::variable);
        }
    }
}

TEST(ComparisonSequence, WithoutARangeTheSpanIsRoundTheVariable) {
    const std::vector<Placed> placed = {
        {9000, 9000, 90},  {0, 0, 130},        {18000, 18000, 130}, {3000, 3000, 70},
        {15000, 3000, 78}, {3000, 15000, 104}, {15000, 15000, 110},
    };
    chart::ChartModel table;
    std::vector<SequenceStar> stars;
    const int variable = tableOf(placed, table, stars);
    SequenceRequest request;
    request.most = 12;
    request.depth = 13.0;
    const ComparisonChoice choice = chooseComparisons(table, stars, variable, request);
    EXPECT_FALSE(choice.rangeKnown);
    EXPECT_NEAR(choice.spanBright, 7.5, 1e-9);
    EXPECT_NEAR(choice.spanFaint, 10.5, 1e-9);
    EXPECT_EQ(labelled(table, choice), (std::vector<int>{78, 104}));
    // A range that does not read as magnitudes is no range.
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), 1e300}) {
        request.maximum = bad;
        request.minimum = 12.0;
        const ComparisonChoice odd = chooseComparisons(table, stars, variable, request);
        EXPECT_FALSE(odd.rangeKnown) << bad;
        EXPECT_EQ(labelled(table, odd), (std::vector<int>{78, 104})) << bad;
    }
}

// The picture points of a table's star in both views, to check a fixture.
struct Seen {
    chart::ScreenPoint home;
    chart::ScreenPoint flipped;
};

TEST(ComparisonSequence, LabelsClearInBothViewsFirst) {
    // Stars side by side 1500 units (27 pixels) apart: a label to the right of
    // one covers the other's dot in the home view, and the other's label
    // covers the first one's dot after F.
    const std::vector<Placed> placed = {
        {9000, 9000, 90},   {0, 0, 130}, {18000, 18000, 130}, {1500, 3000, 130},  // left of the 9.5
        {3000, 3000, 95},    // covered in both views: never labelled
        {4500, 3000, 130},   // right of the 9.5
        {3000, 9000, 98},    // 9.8, covered only in the home view ...
        {4500, 9000, 130},   // ... by this star
        {15000, 15000, 97},  // 9.7, clear in both views: taken before the 9.8
        {3000, 13000, 110},  // 11.0, covered after F only: taken, its aim has no other
        {1500, 13000, 130},  //
    };
    chart::ChartModel table;
    std::vector<SequenceStar> stars;
    const int variable = tableOf(placed, table, stars);
    const ComparisonChoice choice = chooseComparisons(table, stars, variable, range9to12());
    EXPECT_EQ(labelled(table, choice), (std::vector<int>{97, 110}));
    // Without the 9.7, the 9.8 is taken.
    std::vector<Placed> without = placed;
    without.erase(without.begin() + 8);
    const int v2 = tableOf(without, table, stars);
    EXPECT_EQ(labelled(table, chooseComparisons(table, stars, v2, range9to12())),
              (std::vector<int>{98, 110}));
}

TEST(ComparisonSequence, TwoComparisonLabelsNeverOverlap) {
    // Two stars whose labels overlap in both views though neither covers the
    // other's dot: one of them only.
    const std::vector<Placed> placed = {
        {9000, 9000, 90},
        {0, 0, 130},
        {18000, 18000, 130},
        {3000, 3000, 100},
        {3000 - 340, 3000 + 400, 110},
    };
    chart::ChartModel table;
    std::vector<SequenceStar> stars;
    const int variable = tableOf(placed, table, stars);
    const ComparisonChoice choice = chooseComparisons(table, stars, variable, range9to12());
    EXPECT_EQ(choice.chosen, 1u) << ::testing::PrintToString(labelled(table, choice));
}

TEST(ComparisonSequence, WhyThereIsNone) {
    struct Case {
        std::vector<Placed> placed;
        NoSequence why;
        const char* text;
    };
    const Case cases[] = {
        {{{9000, 9000, 90}, {0, 0, 130}, {18000, 18000, 130}},
         NoSequence::noStars,
         "no comparison stars: no star of the field between 8.8 and 12.5"},
        {{{9000, 9000, 90},
          {0, 0, 130},
          {18000, 18000, 130},
          {3000, 3000, 100, Variation::variable}},
         NoSequence::noConstant,
         "no comparison stars: no constant star between 8.8 and 12.5 (the field's are variable "
         "or crowded)"},
        {{{9000, 9000, 90},
          {0, 0, 130},
          {18000, 18000, 130},
          {1500, 3000, 130},
          {3000, 3000, 95},
          {4500, 3000, 130}},
         NoSequence::noLabelRoom,
         "no comparison stars: no room for labels of the stars between 8.8 and 12.5 on skyplot's "
         "screen"},
    };
    for (const Case& c : cases) {
        chart::ChartModel table;
        std::vector<SequenceStar> stars;
        const int variable = tableOf(c.placed, table, stars);
        const ComparisonChoice choice = chooseComparisons(table, stars, variable, range9to12());
        EXPECT_EQ(choice.chosen, 0u);
        EXPECT_EQ(choice.why, c.why);
        EXPECT_EQ(noSequenceReason(choice), c.text);
    }
    // A variable fainter at maximum than the chart reaches.
    {
        chart::ChartModel table;
        std::vector<SequenceStar> stars;
        const int variable = tableOf(
            {{9000, 9000, 90}, {0, 0, 100}, {18000, 18000, 100}, {3000, 3000, 95}}, table, stars);
        SequenceRequest request = range9to12();
        request.maximum = 14.0;
        request.minimum = 16.0;
        request.depth = 10.5;
        const ComparisonChoice choice = chooseComparisons(table, stars, variable, request);
        EXPECT_EQ(choice.why, NoSequence::beyondDepth);
        EXPECT_EQ(noSequenceReason(choice),
                  "no comparison stars: the variable is fainter at maximum than the chart's 10.5 "
                  "(a deeper catalogue reaches further)");
    }
    // Without a range it says so.
    chart::ChartModel table;
    std::vector<SequenceStar> stars;
    const int variable =
        tableOf({{9000, 9000, 90}, {0, 0, 130}, {18000, 18000, 130}}, table, stars);
    SequenceRequest request;
    request.most = 12;
    request.depth = 13.0;
    EXPECT_EQ(noSequenceReason(chooseComparisons(table, stars, variable, request)),
              "no comparison stars: no star of the field between 7.5 and 10.5 (range unknown)");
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
    // The labels in the home view and after F.
    std::vector<Box> labels[2];
    std::vector<int> mags;
    const std::int16_t flips[2] = {1, -1};
    for (int i = 1; i <= c.starCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::string& letter = c.starLetter[k];
        if (letter.empty()) {
            continue;
        }
        EXPECT_NE(i, c.variableStar);
        EXPECT_EQ(letter, c.starMagText[k]);
        EXPECT_GE(c.stars[k].mag, 56);   // at most 0.2 + 0.3 above 5.8
        EXPECT_LE(c.stars[k].mag, 105);  // the catalogue's depth
        for (const VariableStar& v : variables) {
            if ("HIP " + std::to_string(v.hip) == c.starLegend[k]) {
                EXPECT_NE(variationOf(v.type, v.maximum, v.minimum), Variation::variable) << v.name;
            }
        }
        mags.push_back(c.stars[k].mag);
        // Clear of every other dot in at least one of the two views.
        bool clearSomewhere = false;
        for (int v = 0; v < 2; ++v) {
            const chart::ScreenPoint p = chart::mapStar(c, i, flips[v]);
            const int r = chart::starRadius(c, i, radiusPerMag);
            labels[v].push_back(
                {p.x + r + 3, p.y - 3, p.x + r + 3 + 8 * static_cast<int>(letter.size()), p.y + 5});
            bool clear = true;
            for (int j = 1; j <= c.starCount && clear; ++j) {
                if (j == i) {
                    continue;
                }
                const chart::ScreenPoint q = chart::mapStar(c, j, flips[v]);
                const int rq =
                    std::max(chart::starRadius(c, j, radiusPerMag), j == c.variableStar ? 8 : 0);
                const Box& l = labels[v].back();
                clear = !(l.left < q.x + rq + 1 && q.x - rq < l.right && l.top < q.y + rq + 1 &&
                          q.y - rq < l.bottom);
            }
            clearSomewhere = clearSomewhere || clear;
        }
        EXPECT_TRUE(clearSomewhere) << "label " << letter << " covers a dot in both views";
    }
    EXPECT_EQ(made.chart.comparisons, mags.size());
    ASSERT_GE(mags.size(), 4u);
    EXPECT_LE(mags.size(), 12u);
    for (std::size_t a = 0; a < mags.size(); ++a) {
        for (std::size_t b = a + 1; b < mags.size(); ++b) {
            EXPECT_GE(std::abs(mags[a] - mags[b]), 2);
            for (int v = 0; v < 2; ++v) {
                const Box& x = labels[v][a];
                const Box& y = labels[v][b];
                EXPECT_FALSE(x.left < y.right && y.left < x.right && x.top < y.bottom &&
                             y.top < x.bottom);
            }
        }
    }
}

}  // namespace
}  // namespace makechart

namespace makechart {
namespace {

TEST(ComparisonSequence, ABrightNeighbourCrowdsAcrossTheCellsItIsLookedForIn) {
    // A 10.0 with an 11.5 beside it, 30" (300 units) away or a unit more, in
    // each direction, the pair astride a boundary of the cells the neighbours
    // are looked for in: 405 stars to the grid's 21 x 21 cells of 858 units
    // over the 18000 of the field (400 fainter ones along its foot, bright
    // enough to be held among the neighbours). Within 30"
    // the 11.5 crowds the 10.0 out of the sequence, beyond it not.
    const struct {
        int dx;
        int dy;
        bool crowded;
    } cases[] = {
        {300, 0, true},   {301, 0, false},  {-300, 0, true},    {-301, 0, false},
        {0, 300, true},   {0, 301, false},  {0, -300, true},    {0, -301, false},
        {180, 240, true}, {181, 240, false}, {-180, -240, true}, {-240, 181, false},
    };
    constexpr int kBoundary = 5 * 858;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << " " << c.dy);
        // The 10.0 a hundred units short of the boundary the 11.5 lies beyond.
        const int x = kBoundary + (c.dx > 0 ? -100 : 100);
        const int y = kBoundary + (c.dy > 0 ? -100 : 100);
        std::vector<Placed> placed = {
            {9000, 9000, 90}, {0, 0, 130}, {18000, 18000, 130},
            {x, y, 100},      {x + c.dx, y + c.dy, 115},
        };
        for (int i = 0; i < 400; ++i) {
            placed.push_back({45 * i, 17600, 140});
        }
        chart::ChartModel table;
        std::vector<SequenceStar> stars;
        const int variable = tableOf(placed, table, stars);
        const std::vector<int> mags = labelled(table, chooseComparisons(table, stars, variable,
                                                                        range9to12()));
        EXPECT_EQ(std::find(mags.begin(), mags.end(), 100) != mags.end(), !c.crowded)
            << ::testing::PrintToString(mags);
    }
}

TEST(ComparisonSequence, TheFaintestCandidateIsCrowdedUpToTwoMagnitudesFainter) {
    // range9to12's candidates reach 12.8; a neighbour 20" away crowds a 12.8
    // while it is brighter than 14.8, the faintest stars that can crowd any
    // candidate.
    const struct {
        int neighbour;
        bool crowded;
    } cases[] = {{147, true}, {148, false}, {150, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.neighbour);
        const std::vector<Placed> placed = {
            {9000, 9000, 90},  {0, 0, 130},         {18000, 18000, 130},
            {4000, 4000, 128}, {4200, 4000, c.neighbour},
        };
        chart::ChartModel table;
        std::vector<SequenceStar> stars;
        const int variable = tableOf(placed, table, stars);
        const std::vector<int> mags = labelled(table, chooseComparisons(table, stars, variable,
                                                                        range9to12()));
        EXPECT_EQ(std::find(mags.begin(), mags.end(), 128) != mags.end(), !c.crowded)
            << ::testing::PrintToString(mags);
    }
}

}  // namespace
}  // namespace makechart
