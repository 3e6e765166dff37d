// The chart's page (SVG and PDF) against the chart's view mapping: every star
// the screen draws has its element at the mapped place with radii in the
// screen's order, every label of the display mode is there as text, labels
// keep clear of each other and of the dots, and the table and footer say what
// the chart says.
#include "skyplot/page/chart_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "chart/view_mapping.h"
#include "skyplot/page/page_cairo.h"
#include "skyplot/page/page_document.h"
#include "skyplot/screens/chart_render.h"
#include "support/chart_fixture.h"

namespace skyplot::testing {
namespace {

struct SvgStar {
    double x = 0.0;
    double y = 0.0;
    double r = 0.0;
};

double attributeOf(const std::string& element, const std::string& name) {
    const std::regex pattern(" " + name + "=\"([-0-9.]+)\"");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(element, m, pattern)) << name << " in " << element;
    return m.empty() ? 0.0 : std::stod(m[1].str());
}

std::map<int, SvgStar> svgStars(const std::string& svg) {
    std::map<int, SvgStar> stars;
    const std::regex circle("<circle class=\"star\"[^>]*>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle);
         it != std::sregex_iterator(); ++it) {
        const std::string element = it->str();
        const int index = static_cast<int>(attributeOf(element, "data-star"));
        EXPECT_EQ(stars.count(index), 0u) << "two elements for star " << index;
        stars[index] = {attributeOf(element, "cx"), attributeOf(element, "cy"),
                        attributeOf(element, "r")};
    }
    return stars;
}

std::map<int, std::string> svgLabels(const std::string& svg) {
    std::map<int, std::string> labels;
    const std::regex text("<text class=\"label\" data-star=\"([0-9]+)\"[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
         ++it) {
        labels[std::stoi((*it)[1].str())] = (*it)[2].str();
    }
    return labels;
}

// A chart with legends, lettering, a variable and a tight group of stars, in a
// view that is zoomed, panned and flipped.
struct PageRig : ChartRig {
    PageRig() {
        buildStarTable(state, {
                                  {10000, 10000, 120, "", "SS Cyg"},
                                  {12500, 9000, 85, "", "BD+42 4189"},
                                  {8000, 11500, 93, "", "HD 206697"},
                                  {9000, 7000, 104, "", "", 1},
                                  {9100, 7050, 131, "", "GSC 3197-1"},
                                  {9050, 7120, 128, "", "GSC 3197-2"},
                                  {8950, 6950, 140, "", "GSC 3197-3"},
                                  {14000, 13000, 0, "", "no magnitude"},
                                  {10500, 12000, 111, "", "R&D <star>"},
                              });
        state.frameLine = "frame 15' x 15', mirror image";
        state.frameNextLine = "SCALE 0.02";
        state.epochLine = "SS CYG dwarf nova RA 21 42 43 Dec +43 35.2 (2000)";
        state.variableStar = 5;  // mag 120 is the fifth brightest
        state.starLetter[1] = "A";
        state.starLetter[2] = "B";
        state.starLetter[3] = "C";
        state.letteringAvailable = true;
        state.viewScale = state.homeScale / 1.125f;
        state.viewCentreX += 500;
        state.flipSign = -1;
        computeRadiusPerMag(state);
    }
};

// The screen's unrounded picture position of a star, worked out in double.
double screenX(const SkyplotState& s, int i) {
    return (static_cast<double>(s.stars[static_cast<std::size_t>(i)].x) - s.viewCentreX) *
               static_cast<double>(s.viewScale) * s.flipSign +
           190.0;
}
double screenY(const SkyplotState& s, int i) {
    return (static_cast<double>(s.stars[static_cast<std::size_t>(i)].y) - s.viewCentreY) *
               static_cast<double>(s.viewScale) * s.flipSign +
           256.0;
}

TEST(ChartPage, EveryDrawnStarAtItsMappedPlaceWithTheScreensRadii) {
    PageRig rig;
    SkyplotState& s = rig.state;
    for (const PaperSize& paper : {a4Paper(), letterPaper()}) {
        for (const bool fill : {true, false}) {
            s.dotFill = fill;
            const std::string svg = chartSvg(s, paper);
            const std::regex frame("<rect id=\"frame\"[^>]*>");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(svg, m, frame));
            const double left = attributeOf(m.str(), "x");
            const double top = attributeOf(m.str(), "y");
            const double k = attributeOf(m.str(), "width") / 364.0;
            EXPECT_NEAR(attributeOf(m.str(), "height") / 414.0, k, 1e-4) << "the screen's aspect";
            const std::regex ringPattern("data-ring=\"([0-9.]+)\"");
            ASSERT_TRUE(std::regex_search(svg, m, ringPattern));
            const double halfRing = std::stod(m[1].str()) / 2;

            const std::map<int, SvgStar> stars = svgStars(svg);
            std::set<int> expected;
            for (int i = 1; i <= s.starCount; ++i) {
                if (insideDotWindow(starToScreen(s, i)) && effectiveMag(s, i) <= s.magLimit) {
                    expected.insert(i);
                }
            }
            std::set<int> found;
            for (const auto& [index, star] : stars) {
                found.insert(index);
            }
            EXPECT_EQ(found, expected);
            EXPECT_EQ(expected.size(), 9u) << "the view keeps every star";
            for (const int i : expected) {
                const SvgStar& star = stars.at(i);
                EXPECT_NEAR(star.x, left + (screenX(s, i) - 8.0) * k, 0.05) << "star " << i;
                EXPECT_NEAR(star.y, top + (screenY(s, i) - 48.0) * k, 0.05) << "star " << i;
                EXPECT_NEAR(star.r - halfRing, dotRadius(s, i) * k, 0.01) << "star " << i;
                for (const int j : expected) {
                    EXPECT_EQ(dotRadius(s, i) < dotRadius(s, j), star.r < stars.at(j).r)
                        << "stars " << i << " and " << j;
                }
            }
        }
    }
}

TEST(ChartPage, EveryLabelOfTheModeIsThereAsText) {
    PageRig rig;
    SkyplotState& s = rig.state;
    struct Case {
        int mode = 0;
        int star = 0;
        std::string text;
    };
    // Stars by table position: 1 is mag 85, 3 mag 104 without a legend, 4 the
    // one whose name needs escaping, 5 the variable (120), 9 no magnitude.
    const Case cases[] = {
        {1, 1, "85"},           {2, 1, "BD+42 4189"}, {3, 1, "85=BD+42 4189"},
        {3, 9, "no magnitude"}, {4, 2, "B"},          {2, 4, "R&amp;D &lt;star&gt;"},
        {3, 3, "104"},          {1, 9, ""},           {0, 1, ""},
    };
    for (const Case& c : cases) {
        s.displayMode = static_cast<std::int16_t>(c.mode);
        const std::string svg = chartSvg(s, a4Paper());
        const std::map<int, std::string> labels = svgLabels(svg);
        if (c.text.empty()) {
            EXPECT_EQ(labels.count(c.star), 0u) << "mode " << c.mode << " star " << c.star;
        } else {
            ASSERT_EQ(labels.count(c.star), 1u) << "mode " << c.mode << " star " << c.star;
            EXPECT_EQ(labels.at(c.star), c.text) << "mode " << c.mode;
        }
        // Every drawn star with a label text has its label.
        for (const auto& [index, star] : svgStars(svg)) {
            if (!labelTextOf(s, index, c.mode).empty()) {
                EXPECT_EQ(labels.count(index), 1u) << "mode " << c.mode << " star " << index;
            }
        }
        EXPECT_EQ(svg.find("left out"), std::string::npos);
    }
}

bool overlap(const PageBox& a, const PageBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(ChartPage, LabelsKeepClearOfEachOtherAndOfTheDots) {
    // A tight cluster of 40 stars with long names: labels move round their
    // stars; none covers another or a dot, and one that finds no room is
    // counted in the footer, never dropped in silence.
    ChartRig rig;
    SkyplotState& s = rig.state;
    std::vector<TestStar> stars = {{0, 0, 80, "", "corner"}, {40000, 40000, 150, "", "corner"}};
    for (int i = 0; i < 40; ++i) {
        stars.push_back({20000 + (i % 7) * 700, 20000 + (i / 7) * 600,
                         static_cast<std::int16_t>(90 + i), "",
                         "TYC 3197-" + std::to_string(1000 + i)});
    }
    buildStarTable(s, stars);
    computeRadiusPerMag(s);
    s.displayMode = 3;
    const std::unique_ptr<PageFont> font = makeCairoPageFont();
    PageView view;
    view.displayMode = 3;
    view.radiusPerMag = s.radiusPerMag;
    const ChartPage page = layOutChartPage(s, view, {a4Paper(), "2026-01-01"}, *font);
    ASSERT_EQ(page.stars.size(), stars.size());
    EXPECT_EQ(static_cast<int>(page.labels.size()) + page.labelsLeftOut,
              static_cast<int>(stars.size()));
    EXPECT_GT(page.labels.size(), 15u);
    // Some labels had to move off the screen's place, right of the star.
    int moved = 0;
    for (const PageLabel& label : page.labels) {
        for (const PageStar& dot : page.stars) {
            moved += dot.index == label.index && label.box.left < dot.x ? 1 : 0;
        }
    }
    EXPECT_GT(moved, 3);
    for (std::size_t a = 0; a < page.labels.size(); ++a) {
        const PageLabel& label = page.labels[a];
        // The box is the text's extent in the font.
        EXPECT_NEAR(label.box.right - label.box.left,
                    font->width(labelTextOf(s, label.index, 3), false) * label.text.size, 1e-9);
        for (std::size_t b = a + 1; b < page.labels.size(); ++b) {
            EXPECT_FALSE(overlap(label.box, page.labels[b].box))
                << label.text.text << " and " << page.labels[b].text.text;
        }
        // No label reaches into a dot, its own included.
        for (const PageStar& dot : page.stars) {
            const double nearestX = std::clamp(dot.x, label.box.left, label.box.right);
            const double nearestY = std::clamp(dot.y, label.box.top, label.box.bottom);
            EXPECT_GE(std::hypot(nearestX - dot.x, nearestY - dot.y), dot.radius)
                << label.text.text << " covers the dot of star " << dot.index;
        }
        EXPECT_TRUE(label.box.left >= page.frame.left && label.box.right <= page.frame.right &&
                    label.box.top >= page.frame.top && label.box.bottom <= page.frame.bottom);
    }
    if (page.labelsLeftOut > 0) {
        bool said = false;
        for (const PageText& t : page.footer) {
            said = said || t.text.find(std::to_string(page.labelsLeftOut) + " label") == 0;
        }
        EXPECT_TRUE(said);
    }
}

TEST(ChartPage, TableAndFooterSayWhatTheChartSays) {
    PageRig rig;
    SkyplotState& s = rig.state;
    s.displayMode = 4;
    const std::unique_ptr<PageFont> font = makeCairoPageFont();
    PageView view;
    view.displayMode = 4;
    view.flipSign = s.flipSign;
    view.radiusPerMag = s.radiusPerMag;
    ChartPage page = layOutChartPage(s, view, {a4Paper(), "2026-01-02"}, *font);
    std::vector<std::string> table;
    for (const PageText& t : page.table) {
        table.push_back(t.text);
    }
    // Three rows in three columns, each column under its own header.
    const std::vector<std::string> expected = {"label", "mag", "name", "A", "8.5",  "BD+42 4189",
                                               "label", "mag", "name", "B", "9.3",  "HD 206697",
                                               "label", "mag", "name", "C", "10.4", ""};
    EXPECT_EQ(table, expected);
    std::string footer;
    for (const PageText& t : page.footer) {
        footer += t.text + "|";
    }
    EXPECT_EQ(footer, "mags 8.5 to 14.0   N, mirrored|one tick: 3000 chart units|made 2026-01-02|");
    ASSERT_TRUE(page.variable.has_value());
    EXPECT_EQ(page.variable->index, 5);
    // The scale bar is one tick spacing: 60 / SCALE chart units at the view's scale.
    EXPECT_NEAR(page.scaleBar.front().x2 - page.scaleBar.front().x1,
                3000.0 * s.viewScale * page.pixel_mm, 1e-5);

    // The frame line makechart writes for a mirrored chart.
    s.frameLine = "frame 30' x 30' mirrored";
    page = layOutChartPage(s, view, {a4Paper(), "2026-01-02"}, *font);
    EXPECT_EQ(page.footer.front().text, "mags 8.5 to 14.0   N, mirrored");

    // Unflipped, a frame line without the word: only the letter.
    s.frameLine = "frame 15' x 15'";
    view.flipSign = 1;
    view.displayMode = 2;
    page = layOutChartPage(s, view, {a4Paper(), "2026-01-02"}, *font);
    EXPECT_TRUE(page.table.empty());
    EXPECT_EQ(page.footer.front().text.substr(page.footer.front().text.size() - 4), "   S");
}

TEST(ChartPage, PdfHoldsItsFontAndThePage) {
    PageRig rig;
    std::string error;
    const std::vector<std::uint8_t> pdf = chartPdf(rig.state, letterPaper(), {}, error);
    ASSERT_FALSE(pdf.empty()) << error;
    const std::string text(pdf.begin(), pdf.end());
    EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
    EXPECT_NE(text.find("DejaVuSans"), std::string::npos);
    EXPECT_NE(text.find("/FontFile2"), std::string::npos) << "the font is embedded";
    EXPECT_NE(text.find("612 792"), std::string::npos) << "a letter-size page";
}

}  // namespace
}  // namespace skyplot::testing
