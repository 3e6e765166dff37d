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
#include "skyplot/page/page_svg.h"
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
    // counted in the footer, never dropped in silence. The same in the F
    // view, where every star stands elsewhere.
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
    for (const int flip : {1, -1}) {
        SCOPED_TRACE(flip == 1 ? "the home view" : "after F");
        PageView view;
        view.displayMode = 3;
        view.flipSign = flip;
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
    EXPECT_EQ(footer,
              "mags 8.5 to 14.0   north down, east left, mirrored|one tick: 3000 chart "
              "units|made 2026-01-02|");
    ASSERT_TRUE(page.variable.has_value());
    EXPECT_EQ(page.variable->index, 5);
    // The scale bar is one tick spacing: 60 / SCALE chart units at the view's scale.
    EXPECT_NEAR(page.scaleBar.front().x2 - page.scaleBar.front().x1,
                3000.0 * s.viewScale * page.pixel_mm, 1e-5);

    // The frame line makechart writes for a mirrored chart.
    s.frameLine = "frame 30' x 30' mirrored";
    page = layOutChartPage(s, view, {a4Paper(), "2026-01-02"}, *font);
    EXPECT_EQ(page.footer.front().text, "mags 8.5 to 14.0   north down, east left, mirrored");

    // Unflipped, a frame line without the word: a plain chart.
    s.frameLine = "frame 15' x 15'";
    view.flipSign = 1;
    view.displayMode = 2;
    page = layOutChartPage(s, view, {a4Paper(), "2026-01-02"}, *font);
    EXPECT_TRUE(page.table.empty());
    EXPECT_EQ(page.footer.front().text, "mags 8.5 to 14.0   north up, east left");
}

// The text of the page with the given content, or nothing.
const PageText* findText(const std::vector<PageText>& texts, const std::string& text) {
    const auto it =
        std::find_if(texts.begin(), texts.end(), [&](const PageText& t) { return t.text == text; });
    return it == texts.end() ? nullptr : &*it;
}

TEST(ChartPage, NorthAndEastStandAtTheEdgesTheyPointTo) {
    PageRig rig;
    SkyplotState& s = rig.state;
    const std::unique_ptr<PageFont> font = makeCairoPageFont();
    struct Case {
        const char* frameLine;
        int flip;
        char north;  // the side: t(op), b(ottom), l(eft), r(ight)
        char east;
    };
    const Case cases[] = {
        {"frame 15' x 15'", 1, 't', 'l'},
        {"frame 15' x 15' mirrored", 1, 't', 'r'},
        {"frame 15' x 15'", -1, 'b', 'r'},
        {"frame 15' x 15' mirrored", -1, 'b', 'l'},
    };
    for (const PaperSize& paper : {a4Paper(), letterPaper()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.frameLine) + (c.flip == 1 ? "" : ", after F") + " on " +
                         paper.name);
            s.frameLine = c.frameLine;
            PageView view;
            view.displayMode = 4;  // with the lettering table under the frame
            view.flipSign = c.flip;
            view.radiusPerMag = s.radiusPerMag;
            const ChartPage page = layOutChartPage(s, view, {paper, "2026-01-02"}, *font);
            const PageBox& f = page.frame;
            ASSERT_EQ(page.compassLetters.size(), 2u);
            ASSERT_EQ(page.compass.size(), 6u) << "a shaft and a head of two strokes each";
            const double ascent = font->ascent();
            for (int mark = 0; mark < 2; ++mark) {
                const char side = mark == 0 ? c.north : c.east;
                const PageText& letter = page.compassLetters[static_cast<std::size_t>(mark)];
                EXPECT_EQ(letter.text, mark == 0 ? "N" : "E");
                const PageLine& shaft = page.compass[static_cast<std::size_t>(mark) * 3];
                const double width = font->width(letter.text, true) * letter.size;
                const double top = letter.y - ascent * letter.size * 0.78;  // the capital's top
                // The shaft starts at the middle of its edge, just outside,
                // and points away from the frame; the letter stands beside it.
                double outward = 0.0;
                switch (side) {
                    case 't':
                        EXPECT_NEAR(shaft.x1, (f.left + f.right) / 2, 1e-9);
                        EXPECT_NEAR(shaft.x2, shaft.x1, 1e-9);
                        EXPECT_LT(shaft.y1, f.top);
                        EXPECT_GT(shaft.y1, f.top - 2.0);
                        outward = shaft.y1 - shaft.y2;
                        EXPECT_LT(letter.y, f.top);
                        EXPECT_NEAR(letter.x, shaft.x1, 2.0);
                        // Clear of the heading row above it.
                        EXPECT_GT(top, page.headings.back().y + font->descent() * 3.5);
                        break;
                    case 'b':
                        EXPECT_NEAR(shaft.x1, (f.left + f.right) / 2, 1e-9);
                        EXPECT_GT(shaft.y1, f.bottom);
                        EXPECT_LT(shaft.y1, f.bottom + 2.0);
                        outward = shaft.y2 - shaft.y1;
                        EXPECT_GT(top, f.bottom);
                        EXPECT_NEAR(letter.x, shaft.x1, 2.0);
                        // Clear of the table's header below it.
                        ASSERT_FALSE(page.table.empty());
                        EXPECT_LT(letter.y,
                                  page.table.front().y - ascent * page.table.front().size);
                        break;
                    case 'l':
                        EXPECT_NEAR(shaft.y1, (f.top + f.bottom) / 2, 1e-9);
                        EXPECT_LT(shaft.x1, f.left);
                        outward = shaft.x1 - shaft.x2;
                        // Above the arrow, within its length.
                        EXPECT_LT(letter.y, shaft.y1);
                        EXPECT_GT(letter.x, shaft.x2);
                        EXPECT_LT(letter.x + width, shaft.x1);
                        EXPECT_GT(letter.x, 6.0) << "clear of the sheet's rim";
                        break;
                    case 'r':
                        EXPECT_NEAR(shaft.y1, (f.top + f.bottom) / 2, 1e-9);
                        EXPECT_GT(shaft.x1, f.right);
                        outward = shaft.x2 - shaft.x1;
                        EXPECT_LT(letter.y, shaft.y1);
                        EXPECT_GT(letter.x, shaft.x1);
                        EXPECT_LT(letter.x + width, shaft.x2);
                        EXPECT_LT(letter.x + width, page.paper.width_mm - 6.0)
                            << "clear of the sheet's rim";
                        break;
                }
                EXPECT_GT(outward, 3.0) << "the arrow points away from the frame";
                // The head's strokes leave from the tip back towards the frame.
                for (int k = 1; k <= 2; ++k) {
                    const PageLine& head = page.compass[static_cast<std::size_t>(mark * 3 + k)];
                    EXPECT_EQ(head.x1, shaft.x2);
                    EXPECT_EQ(head.y1, shaft.y2);
                    const double along = ((head.x2 - head.x1) * (shaft.x1 - shaft.x2) +
                                          (head.y2 - head.y1) * (shaft.y1 - shaft.y2)) /
                                         outward;
                    EXPECT_GT(along, 0.5);
                }
            }
            const std::string words = std::string(c.north == 't' ? "north up" : "north down") +
                                      (c.east == 'l' ? ", east left" : ", east right");
            EXPECT_NE(page.footer.front().text.find(words), std::string::npos)
                << page.footer.front().text;
            // The SVG draws them.
            const std::string svg = svgFromPage(page, "t");
            EXPECT_NE(svg.find("<text class=\"compass\""), std::string::npos);
            EXPECT_NE(svg.find("id=\"compass-arrows\""), std::string::npos);
        }
    }
}

TEST(ChartPage, ScaleBarInArcminutesWhenTheScaleRowGivesTheTicks) {
    PageRig rig;
    SkyplotState& s = rig.state;
    const std::unique_ptr<PageFont> font = makeCairoPageFont();
    PageView view;
    view.radiusPerMag = s.radiusPerMag;
    for (const char* row : {"ticks 10'  SCALE 0.02", "SCALE 0.02"}) {
        s.frameNextLine = row;
        const ChartPage page = layOutChartPage(s, view, {a4Paper(), "2026-01-02"}, *font);
        const bool arcmin = s.frameNextLine.find("ticks") == 0;
        EXPECT_EQ(findText(page.footer, "10'") != nullptr, arcmin) << row;
        EXPECT_EQ(findText(page.footer, "one tick: 3000 chart units") != nullptr, !arcmin) << row;
        // Either way the bar is one tick spacing long.
        EXPECT_NEAR(page.scaleBar.front().x2 - page.scaleBar.front().x1,
                    3000.0 * s.viewScale * page.pixel_mm, 1e-5);
    }
}

TEST(ChartPage, ChartIdAtTheRightOfTheTitleRow) {
    PageRig rig;
    SkyplotState& s = rig.state;
    const std::unique_ptr<PageFont> font = makeCairoPageFont();
    PageView view;
    view.radiusPerMag = s.radiusPerMag;
    for (const PaperSize& paper : {a4Paper(), letterPaper()}) {
        for (const std::string title :
             {std::string("SS CYG dwarf nova RA 21 42 43 Dec +43 35.2 (2000)"),
              "SS CYG " + std::string(120, 'W') + " (2000)"}) {
            s.epochLine = title;
            s.frameLine = "frame 120' x 120' 119 stars to 10.4 ID 4KQ7M2X Stellarium";
            ChartPage page = layOutChartPage(s, view, {paper, "2026-01-02"}, *font);
            const PageText* id = findText(page.headings, "ID 4KQ7M2X");
            ASSERT_NE(id, nullptr);
            const PageText& shown = page.headings.front();
            EXPECT_TRUE(id->bold && id->alignRight);
            EXPECT_EQ(id->y, shown.y) << "on the title row";
            EXPECT_NEAR(id->x, paper.width_mm - 15.0, 1e-9);
            const double idLeft = id->x - font->width(id->text, true) * id->size;
            const double titleRight = shown.x + font->width(title, true) * shown.size;
            EXPECT_LT(titleRight, idLeft - 2.0) << "the title keeps clear of the ID";
            EXPECT_EQ(page.headings.back().text, s.frameNextLine) << "the rows as before";

            s.frameLine = "frame 120' x 120' 119 stars to 10.4 Stellarium";
            page = layOutChartPage(s, view, {paper, "2026-01-02"}, *font);
            EXPECT_EQ(page.headings.size(), 3u) << "no ID, no text for it";
        }
    }
}

TEST(ChartPage, PhotometryTableFromTheChartsLines) {
    PageRig rig;
    SkyplotState& s = rig.state;
    const std::unique_ptr<PageFont> font = makeCairoPageFont();
    auto row = [](const char* label, double ra, double dec, double v, std::optional<double> bv,
                  const char* source, bool micro) {
        chart::PhotometryRow r;
        r.label = label;
        r.raDeg = ra;
        r.decDeg = dec;
        r.v = v;
        r.bv = bv;
        r.source = source;
        r.microVariable = micro;
        return r;
    };
    // In makechart's order (by V), not the star table's.
    s.photometry = {row("B", 325.5, 43.52, 8.46, 0.61, "APASS", false),
                    row("A", 325.7509, 43.5182, 8.5, std::nullopt, "Tycho-2", true),
                    row("C", 325.9, -0.5, 10.43, -0.05, "Gaia DR3", false)};
    PageView view;
    view.displayMode = 4;
    view.radiusPerMag = s.radiusPerMag;
    auto tableOf = [&](const ChartPage& page) {
        std::vector<std::string> texts;
        for (const PageText& t : page.table) {
            texts.push_back(t.text);
        }
        return texts;
    };
    ChartPage page = layOutChartPage(s, view, {a4Paper(), "2026-01-02"}, *font);
    const std::vector<std::string> expected = {"label",
                                               "RA (J2000)",
                                               "Dec (J2000)",
                                               "V",
                                               "B-V",
                                               "source",
                                               "B",
                                               "21 42 00.00",
                                               "+43 31 12.0",
                                               "8.46",
                                               "0.61",
                                               "APASS",
                                               "A",
                                               "21 43 00.22",
                                               "+43 31 05.5",
                                               "8.50",
                                               "*",
                                               "Tycho-2",
                                               "C",
                                               "21 43 36.00",
                                               "-00 30 00.0",
                                               "10.43",
                                               "-0.05",
                                               "Gaia DR3",
                                               "* micro-variable: varies by less than 0.1 mag"};
    EXPECT_EQ(tableOf(page), expected);
    // One row a line, each column starting at one x; the numbers right-aligned.
    std::map<std::string, double> atX;
    for (const PageText& t : page.table) {
        if (t.text == "8.46" || t.text == "8.50" || t.text == "10.43") {
            EXPECT_TRUE(t.alignRight);
            atX[t.text] = t.x;
        }
        EXPECT_LT(t.y, page.paper.height_mm - 12.0 - 14.0) << "above the footer";
        EXPECT_GT(t.y, page.frame.bottom);
    }
    EXPECT_EQ(atX["8.46"], atX["10.43"]);

    // Thirty rows on Letter: the table goes in more columns, set smaller
    // where it must, and no text touches another on its line.
    {
        ChartRig manyRig;
        SkyplotState& m = manyRig.state;
        std::vector<TestStar> many;
        for (int i = 0; i < 30; ++i) {
            many.push_back({1000 * i, 700 * (i % 9), static_cast<std::int16_t>(60 + 3 * i), "",
                            "star " + std::to_string(i)});
        }
        buildStarTable(m, many);
        computeRadiusPerMag(m);
        for (int i = 1; i <= m.starCount; ++i) {
            const std::string label = std::to_string(100 + i);
            m.starLetter[static_cast<std::size_t>(i)] = label;
            m.photometry.push_back(row(label.c_str(), 359.9999 - i, -89.5 + i, 10.0 + i / 10.0,
                                       i % 2 ? std::optional<double>(-0.25) : std::nullopt,
                                       i % 3 ? "Gaia DR3" : "Tycho-2", i % 5 == 0));
        }
        PageView crowdedView = view;
        crowdedView.radiusPerMag = m.radiusPerMag;
        const ChartPage crowded =
            layOutChartPage(m, crowdedView, {letterPaper(), "2026-01-02"}, *font);
        int headers = 0;
        for (const PageText& t : crowded.table) {
            headers += t.text == "label" ? 1 : 0;
        }
        EXPECT_GE(headers, 2) << "in columns";
        EXPECT_GE(crowded.frame.right - crowded.frame.left, (215.9 - 30.0) / 2);
        for (std::size_t a = 0; a < crowded.table.size(); ++a) {
            const PageText& p = crowded.table[a];
            const double pw = font->width(p.text, p.bold) * p.size;
            const double pl = p.alignRight ? p.x - pw : p.x;
            EXPECT_LE(pl + pw, letterPaper().width_mm - 15.0 + 1e-9) << p.text;
            for (std::size_t b = a + 1; b < crowded.table.size(); ++b) {
                const PageText& q = crowded.table[b];
                if (q.y != p.y) {
                    continue;
                }
                const double qw = font->width(q.text, q.bold) * q.size;
                const double ql = q.alignRight ? q.x - qw : q.x;
                EXPECT_TRUE(pl + pw + 0.5 <= ql || ql + qw + 0.5 <= pl)
                    << p.text << " and " << q.text;
            }
        }
    }

    // Without micro-variables, no note.
    s.photometry[1].microVariable = false;
    page = layOutChartPage(s, view, {a4Paper(), "2026-01-02"}, *font);
    EXPECT_EQ(findText(page.table, "* micro-variable: varies by less than 0.1 mag"), nullptr);
    EXPECT_EQ(findText(page.table, "*"), nullptr);

    // Lettered anew (C is now D): the lines no longer name the chart's
    // labels, and the page keeps the lettering table; so without lines.
    const std::vector<std::string> lettering = {"label", "mag", "name", "A", "8.5",  "BD+42 4189",
                                                "label", "mag", "name", "B", "9.3",  "HD 206697",
                                                "label", "mag", "name", "D", "10.4", ""};
    s.starLetter[3] = "D";
    EXPECT_TRUE(photometryTableOf(s).empty());
    EXPECT_EQ(tableOf(layOutChartPage(s, view, {a4Paper(), "2026-01-02"}, *font)), lettering);
    s.starLetter[3] = "C";
    s.photometry.push_back(row("C", 1.0, 1.0, 11.0, std::nullopt, "x", false));
    EXPECT_TRUE(photometryTableOf(s).empty()) << "a label twice";
    s.photometry.clear();
    EXPECT_TRUE(photometryTableOf(s).empty());

    // Another display mode shows no table, as before.
    s.photometry = {row("A", 1.0, 1.0, 8.5, std::nullopt, "x", false),
                    row("B", 1.0, 1.0, 9.3, std::nullopt, "x", false),
                    row("C", 1.0, 1.0, 10.4, std::nullopt, "x", false)};
    EXPECT_EQ(photometryTableOf(s).size(), 3u);
    view.displayMode = 2;
    EXPECT_TRUE(layOutChartPage(s, view, {a4Paper(), "2026-01-02"}, *font).table.empty());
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
