#include "chart/star_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>


namespace {

using chart::StarRecord;

class StarTable : public ::testing::Test {
  protected:
    // Stores one star per entry; code and the texts name the star by its
    // 1-based file line, so every move can be traced.
    void fill(const std::vector<StarRecord>& stars) {
        chart::createStarTable(s, static_cast<std::int16_t>(stars.size()));
        for (std::size_t i = 0; i < stars.size(); ++i) {
            StarRecord r = stars[i];
            r.code = static_cast<std::int16_t>(i + 1);
            chart::storeStar(s, static_cast<int>(i + 1), r, "m" + std::to_string(i + 1),
                               "legend " + std::to_string(i + 1));
        }
    }
    void fillMags(const std::vector<std::int16_t>& mags) {
        std::vector<StarRecord> stars;
        for (std::int16_t m : mags) {
            stars.push_back(StarRecord{500, 500, m, 0});
        }
        fill(stars);
    }
    // The file lines of the stars in table order.
    std::vector<int> order() const {
        std::vector<int> lines;
        for (int i = 1; i <= s.starCount; ++i) {
            lines.push_back(s.stars[static_cast<std::size_t>(i)].code);
        }
        return lines;
    }

    chart::ChartModel s;
};

// The two selection passes exactly as they are defined, step by step.
void literalOrder(std::vector<StarRecord>& t, std::vector<std::string>& magText,
                  std::vector<std::string>& legend, int n) {
    auto exchange = [&](int i, int j) {
        std::swap(t[i], t[j]);
        std::swap(magText[i], magText[j]);
        std::swap(legend[i], legend[j]);
    };
    for (int i = 1; i <= n - 1; ++i) {
        int best = i;
        for (int j = i + 1; j <= n; ++j) {
            if (t[j].mag > t[best].mag) {
                best = j;
            }
        }
        if (best != i) {
            exchange(i, best);
        }
    }
    int k = n;
    while (t[k].mag <= 0 && k >= 2) {
        --k;
    }
    for (int i = 1; i <= k - 1; ++i) {
        int best = i;
        for (int j = i + 1; j <= k; ++j) {
            if (t[j].mag < t[best].mag) {
                best = j;
            }
        }
        if (best != i) {
            exchange(i, best);
        }
    }
}

struct OrderCase {
    const char* name;
    std::vector<std::int16_t> mags;
    std::vector<int> lines;  // file lines in table order after ordering
};

TEST_F(StarTable, OrdersByMagnitudeWithTiesAsTheSelectionPassesLeaveThem) {
    const OrderCase cases[] = {
        // Equal magnitudes do not keep their file order.
        {"mixed with a tie", {50, 0, 30, 50, 20}, {5, 3, 4, 1, 2}},
        {"no magnitude descends", {0, -1, 0, 5}, {4, 3, 1, 2}},
        {"all equal", {7, 7, 7}, {1, 2, 3}},
        {"mag 1 comes first", {5, 1, 3}, {2, 3, 1}},
        {"only no magnitudes", {-2, 0, -1, 0}, {2, 4, 3, 1}},
        {"extremes", {-32768, 32767, 0, 1}, {4, 2, 3, 1}},
    };
    for (const OrderCase& c : cases) {
        fillMags(c.mags);
        chart::orderStars(s);
        EXPECT_EQ(order(), c.lines) << c.name;
    }
}

TEST_F(StarTable, FastOrderMatchesTheLiteralPassesOnChartsFullOfTies) {
    std::mt19937 rng(20240611);
    for (int chart = 0; chart < 400; ++chart) {
        const int n = 1 + static_cast<int>(rng() % (chart < 300 ? 40 : 700));
        // Few distinct values make many ties; all signs and the 16-bit limits.
        const std::int16_t pool[] = {-32768, -3, -1, 0, 0, 1, 2, 2, 5, 9, 9, 32767};
        const int distinct = 1 + static_cast<int>(rng() % 12);
        std::vector<StarRecord> stars;
        for (int i = 0; i < n; ++i) {
            stars.push_back(StarRecord{0, 0, pool[rng() % distinct], 0});
        }
        fill(stars);
        std::vector<StarRecord> t = s.stars;
        std::vector<std::string> magText = s.starMagText;
        std::vector<std::string> legend = s.starLegend;
        literalOrder(t, magText, legend, n);
        for (int i = 1; i <= n; ++i) {
            s.starLetter[static_cast<std::size_t>(i)] = "L" + std::to_string(i);
        }

        chart::orderStars(s);
        for (int i = 1; i <= n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            ASSERT_EQ(s.stars[at].code, t[at].code) << "chart " << chart << " position " << i;
            ASSERT_EQ(s.starMagText[at], magText[at]);
            ASSERT_EQ(s.starLegend[at], legend[at]);
            // The lettering belongs to the position and does not move.
            ASSERT_EQ(s.starLetter[at], "L" + std::to_string(i));
        }
    }
}

// A table that keeps only some texts orders its stars as the full table does,
// moves the texts it keeps with them, and leaves the other lists empty.
TEST_F(StarTable, TablesKeepingFewerTextsOrderAlike) {
    std::mt19937 rng(20261221);
    std::vector<StarRecord> stars;
    for (int i = 0; i < 500; ++i) {
        stars.push_back(StarRecord{0, 0, static_cast<std::int16_t>(rng() % 9) - 2, 0});
    }
    fill(stars);
    chart::orderStars(s);
    const chart::ChartModel full = s;
    for (const chart::KeptTexts kept : {chart::KeptTexts{false, false, false},
                                        chart::KeptTexts{true, false, false},
                                        chart::KeptTexts{false, true, false},
                                        chart::KeptTexts{true, true, true}}) {
        s = chart::ChartModel();
        s.keptTexts = kept;
        fill(stars);
        chart::orderStars(s);
        EXPECT_EQ(s.starMagText.empty(), !kept.magnitudes);
        EXPECT_EQ(s.starLegend.empty(), !kept.legends);
        EXPECT_EQ(s.starLetter.empty(), !kept.letters);
        for (int i = 1; i <= s.starCount; ++i) {
            const auto at = static_cast<std::size_t>(i);
            ASSERT_EQ(s.stars[at].code, full.stars[at].code) << "position " << i;
            if (kept.magnitudes) {
                ASSERT_EQ(s.starMagText[at], full.starMagText[at]);
            }
            if (kept.legends) {
                ASSERT_EQ(s.starLegend[at], full.starLegend[at]);
            }
        }
    }
}

TEST_F(StarTable, FastOrderMatchesTheLiteralPassesOnAdversarialCharts) {
    const int n = 2000;
    auto pattern = [&](auto mag) {
        std::vector<std::int16_t> mags;
        for (int i = 0; i < n; ++i) {
            mags.push_back(static_cast<std::int16_t>(mag(i)));
        }
        return mags;
    };
    const struct {
        const char* name;
        std::vector<std::int16_t> mags;
    } cases[] = {
        {"all equal", pattern([](int) { return 9; })},
        {"all equal without magnitude", pattern([](int) { return 0; })},
        {"two values alternating", pattern([](int i) { return i % 2 == 0 ? 5 : 8; })},
        {"alternating across zero", pattern([](int i) { return i % 2 == 0 ? -1 : 3; })},
        {"sorted", pattern([](int i) { return i / 7 - 100; })},
        {"reversed", pattern([](int i) { return 200 - i / 7; })},
        {"sorted distinct", pattern([](int i) { return i - 1000; })},
        {"reversed distinct", pattern([](int i) { return 1000 - i; })},
        {"organ pipe", pattern([](int i) { return i < n / 2 ? i / 3 : (n - i) / 3; })},
        {"runs of equal blocks", pattern([](int i) { return (i / 50) % 4; })},
        {"one bright among equal", pattern([](int i) { return i == n - 1 ? 2 : 6; })},
        {"16-bit extremes alternating", pattern([](int i) { return i % 2 == 0 ? -32768 : 32767; })},
    };
    for (const auto& c : cases) {
        fillMags(c.mags);
        std::vector<StarRecord> t = s.stars;
        std::vector<std::string> magText = s.starMagText;
        std::vector<std::string> legend = s.starLegend;
        literalOrder(t, magText, legend, n);
        chart::orderStars(s);
        for (int i = 1; i <= n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            ASSERT_EQ(s.stars[at].code, t[at].code) << c.name << ", position " << i;
            ASSERT_EQ(s.starLegend[at], legend[at]) << c.name;
        }
    }
}

TEST_F(StarTable, MagnitudeRangeLeavesOutMagnitudesOfOneOrLess) {
    fillMags({1, 7, 0, 3, -4, 12});
    EXPECT_EQ(s.magBrightest, 3);
    EXPECT_EQ(s.magFaintest, 12);
    fillMags({1, 0, -5});
    chart::computeHomeView(s);
    EXPECT_EQ(s.magBrightest, 32767);
    EXPECT_EQ(s.magFaintest, 0);
    EXPECT_EQ(s.magLimit, 0);
}

struct ViewCase {
    const char* name;
    std::vector<StarRecord> stars;
    float scale;
    std::int32_t centreX;
    std::int32_t centreY;
};

constexpr double kDown = 3280.0 / 9.0;
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

TEST_F(StarTable, HomeViewFitsTheExtentsWithTheSmallerScale) {
    const ViewCase cases[] = {
        {"taller than wide",
         {{100, 100, 5, 0}, {500, 900, 6, 0}},
         static_cast<float>(kDown / 800),
         300,
         500},
        {"wider than tall",
         {{0, 0, 5, 0}, {1000, 100, 6, 0}},
         static_cast<float>(320.0 / 1000),
         500,
         50},
        // The extents start at 2000000 and 0, so they take part.
        {"beyond the expected range",
         {{3000000, 3000000, 5, 0}, {3000400, 3000800, 6, 0}},
         static_cast<float>(320.0 / 1000400),
         2500200,
         2500400},
        // The centre is rounded down, not towards zero.
        {"negative centre", {{-5, -7, 5, 0}, {2, 0, 6, 0}}, static_cast<float>(320.0 / 7), -2, -4},
        // 64-bit span and sum: no overflow for the extreme coordinates.
        {"full 32-bit range",
         {{kMin32, kMin32, 5, 0}, {kMax32, kMax32, 6, 0}},
         static_cast<float>(320.0 / 4294967295.0),
         -1,
         -1},
        // One shared value on an axis: the other axis decides; none: 0.02.
        {"one x", {{40, 10, 5, 0}, {40, 410, 6, 0}}, static_cast<float>(kDown / 400), 40, 210},
        {"one y", {{10, 40, 5, 0}, {650, 40, 6, 0}}, static_cast<float>(320.0 / 640), 330, 40},
        {"single star", {{700, 800, 6, 0}}, 0.02f, 700, 800},
        {"all stars on one point", {{0, 0, 5, 0}, {0, 0, 6, 0}}, 0.02f, 0, 0},
    };
    for (const ViewCase& c : cases) {
        fill(c.stars);
        s.letteringChange = 3;
        chart::orderStars(s);
        chart::computeHomeView(s);
        EXPECT_EQ(s.homeScale, c.scale) << c.name;
        EXPECT_EQ(s.homeCentreX, c.centreX) << c.name;
        EXPECT_EQ(s.homeCentreY, c.centreY) << c.name;
        EXPECT_EQ(s.viewScale, s.homeScale) << c.name;
        EXPECT_EQ(s.viewCentreX, s.homeCentreX) << c.name;
        EXPECT_EQ(s.viewCentreY, s.homeCentreY) << c.name;
        EXPECT_EQ(s.magLimit, 6) << c.name;
        EXPECT_EQ(s.letteringChange, 0) << c.name;
    }
}

}  // namespace
