// Charts made from the installed catalogue and from a table, read back through
// the chart reader skyplot uses: the variable is the table entry the "@" names,
// at the centre of the home view, and the file's lines are what skyplot expects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include "chart/chart_file.h"
#include "makechart/make_chart.h"
#include "makechart/text/chart_id.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;
using testing::TempFolder;

struct Loaded {
    chart::ChartModel state;
    std::int16_t count = 0;

    explicit Loaded(const std::filesystem::path& chart) {
        count = chart::loadChartFile(state, chart.string());
    }
    const chart::StarRecord& variable() const {
        return state.stars.at(static_cast<std::size_t>(state.variableStar));
    }
};

Options options(std::vector<std::string> words) {
    std::vector<char*> argv;
    static char program[] = "makechart";
    argv.push_back(program);
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    Options o = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    o.starsDir = installedStars();
    o.userStarsDir.clear();
    o.searchVariableFolders = false;
    o.searchCatalogueFolders = false;
    // The tables' indexes in a folder of the test's own, not the user's cache.
    static const testing::TempFolder cache("round-trip-cache");
    o.cacheDir = cache.path();
    return o;
}

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The variable's offset from the home view's centre, as a share of the frame.
double offCentre(const Loaded& l, double fieldArcmin) {
    const double field = fieldArcmin * kUnitsPerArcmin;
    return std::max(std::fabs(l.variable().x - l.state.homeCentreX),
                    std::fabs(l.variable().y - l.state.homeCentreY)) /
           field;
}

TEST(ChartRoundTrip, VariableFromTheCatalogueIsMarkedAndCentred) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("chart");
    Options o =
        options({"r", "and", "--field", "60", "-o", (folder.path() / "R_AND.CHT").string()});
    const MadeChart made = makeChart(o);
    EXPECT_EQ(made.tickArcmin, 5);
    EXPECT_DOUBLE_EQ(made.limit, 10.5);
    const std::string text = fileText(made.path);
    // Row 1 names the variable, its type and range, and the centre; row 2 the
    // field, the stars held and the source; row 3 the tick spacing.
    EXPECT_EQ(text.rfind("R And  M  5.8-15.2V  RA 00 24 01.9 Dec +38 34 38 (2000)\r\n"
                         "frame 60' x 60'  ",
                         0),
              0u)
        << text.substr(0, 200);
    // Row 2 ends with the chart's ID, computed from the chart's text; within
    // row 1's width the source's words give way to it.
    const std::string row2 = "\r\nframe 60' x 60'  21 stars to 10.4  ID ";
    const std::size_t id = text.find(row2);
    ASSERT_NE(id, std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(text.substr(id + row2.size() + kChartIdLength, 24), "\r\nticks 5'  SCALE 0.02\r\n");
    EXPECT_EQ(text.substr(id + row2.size(), kChartIdLength), made.chart.chartId);
    EXPECT_EQ(chartIdOf(text), made.chart.chartId);
    // Every line ends with CR LF.
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lines;
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
        }
    }

    Loaded l(made.path);
    ASSERT_GT(l.count, 10);
    EXPECT_EQ(static_cast<std::size_t>(l.count), made.chart.starsWritten);
    // The comparison stars' photometry lines follow the lettering line.
    EXPECT_EQ(made.chart.photometry.size(), made.chart.comparisons);
    EXPECT_EQ(lines, 1 + 2 + made.chart.starsWritten + 1 + made.chart.photometry.size());
    ASSERT_GT(l.state.variableStar, 0);
    EXPECT_EQ(l.state.starLegend.at(static_cast<std::size_t>(l.state.variableStar)), "R And");
    EXPECT_EQ(l.variable().x, 18000);
    EXPECT_EQ(l.variable().y, 18000);
    EXPECT_EQ(l.variable().code, 1);
    EXPECT_EQ(l.state.epochLine, "R And M 5.8-15.2V RA 00 24 01.9 Dec +38 34 38 (2000)");
    EXPECT_FLOAT_EQ(l.state.chartScale, 0.02f);
    // The home view is the middle of the stars' extents, which lie around the
    // variable in the square field; it sits close to the middle.
    EXPECT_LT(offCentre(l, made.fieldArcmin), 0.05);
    // Stars are named by their best identifier.
    bool named = false;
    for (int i = 1; i <= l.count; ++i) {
        named = named || l.state.starLegend[static_cast<std::size_t>(i)].rfind("HD ", 0) == 0;
    }
    EXPECT_TRUE(named);
}

TEST(ChartRoundTrip, ADwarfNovaFromTheUsersCatalogue) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("user-catalogue");
    const std::filesystem::path fixtures =
        std::filesystem::path(LYRAN_SOURCE_DIR) / "tests" / "makechart" / "fixtures";
    std::filesystem::create_directories(folder.path() / "data" / "lyran");
    std::filesystem::copy_file(fixtures / "gcvs5.txt",
                               folder.path() / "data" / "lyran" / "gcvs5.txt");
    // Found in $XDG_DATA_HOME/lyran without being named.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    Options o = options({"SS Cyg", "--field", "30", "-o", (folder.path() / "SS_CYG.CHT").string()});
    o.searchVariableFolders = true;
    MadeChart made;
    EXPECT_NO_THROW(made = makeChart(o));
    if (old != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    Loaded l(folder.path() / "SS_CYG.CHT");
    ASSERT_GT(l.state.variableStar, 0);
    EXPECT_EQ(l.state.epochLine, "SS Cyg UGSS+E 7.7-12.4V RA 21 42 42.8 Dec +43 35 10 (2000)");
    // Fainter than the catalogue: a mark of its own at the GCVS position.
    EXPECT_EQ(l.variable().code, static_cast<std::int16_t>(StarSource::position));
    EXPECT_EQ(l.variable().x, 9000);
    EXPECT_EQ(l.variable().y, 9000);

    // A variable without a Hipparcos number in the variable table marks the
    // catalogue star within 3" of its catalogue position.
    Options b =
        options({"61 Cyg B", "--field", "20", "--variables", (fixtures / "vsx.dat").string(), "-o",
                 (folder.path() / "B.CHT").string()});
    makeChart(b);
    Loaded m(folder.path() / "B.CHT");
    ASSERT_GT(m.state.variableStar, 0);
    EXPECT_EQ(m.variable().code, static_cast<std::int16_t>(StarSource::hipparcos));
    EXPECT_EQ(m.variable().mag, 60);
    EXPECT_EQ(m.state.starLegend.at(static_cast<std::size_t>(m.state.variableStar)), "61 Cyg B");
    EXPECT_EQ(m.state.epochLine.rfind("61 Cyg B BY 6.030(0.050)V RA 21 06 55.", 0), 0u)
        << m.state.epochLine;
    // 61 Cyg A moves 5" a year: its catalogue star, brought to 2000.0, is there too.
    Options a =
        options({"61 Cyg A", "--field", "20", "--variables", (fixtures / "vsx.dat").string(), "-o",
                 (folder.path() / "A.CHT").string()});
    makeChart(a);
    Loaded n(folder.path() / "A.CHT");
    ASSERT_GT(n.state.variableStar, 0);
    EXPECT_EQ(n.variable().code, static_cast<std::int16_t>(StarSource::hipparcos));
    EXPECT_EQ(n.variable().mag, 52);
}

TEST(ChartRoundTrip, Epoch1950AndAPositionTarget) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("chart");
    // Vega's J2000 position: the nearest catalogue star is Vega itself.
    Options o =
        options({"--ra", "18:36:56.34", "--dec", "+38:47:01.3", "--epoch", "1950", "--title",
                 "Vega field", "--field", "30", "-o", (folder.path() / "VEGA.CHT").string()});
    const MadeChart made = makeChart(o);
    Loaded l(made.path);
    ASSERT_GT(l.state.variableStar, 0);
    EXPECT_EQ(l.state.starLegend.at(static_cast<std::size_t>(l.state.variableStar)), "Vega field");
    EXPECT_EQ(l.variable().mag, 2);  // written no brighter than 0.2
    // The centre is Vega's B1950 place.
    EXPECT_EQ(l.state.epochLine, "Vega field RA 18 35 14.7 Dec +38 44 10 (1950)");
    EXPECT_EQ(l.variable().x, 9000);

    // A position where no star stands gets a mark of its own.
    Options empty = options({"--ra", "18:37:30", "--dec", "+38:50:00", "--field", "20", "-o",
                             (folder.path() / "EMPTY.CHT").string()});
    const MadeChart e = makeChart(empty);
    Loaded m(e.path);
    ASSERT_GT(m.state.variableStar, 0);
    EXPECT_EQ(m.variable().code, static_cast<std::int16_t>(StarSource::position));
    EXPECT_EQ(m.variable().mag, 0);
    EXPECT_EQ(m.variable().x, 6000);
    EXPECT_EQ(e.path.filename(), "EMPTY.CHT");
}

TEST(ChartRoundTrip, TableChartKeepsTheTablesNames) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("chart");
    // R And (J2000 00 24 01.95 +38 34 37.3) and three stars around it.
    const auto table = folder.write("field.csv",
                                    "name,ra,dec,vmag\n"
                                    "\"R And\",00 24 01.95,+38 34 37.3,\n"
                                    "\"A, west\",00 23 40.0,+38 34 37.3,9.5\n"
                                    "B,00 24 20.0,+38 40 00,10.1\n"
                                    "C,00 24 05.0,+38 30 00,10.1\n"
                                    "far,01 00 00.0,+38 30 00,8.0\n");
    Options o = options({"R And", "--table", table.string(), "--field", "20", "-o",
                         (folder.path() / "T.CHT").string()});
    const MadeChart made = makeChart(o);
    EXPECT_DOUBLE_EQ(made.limit, 10.1);
    Loaded l(made.path);
    ASSERT_EQ(l.count, 4);
    // Ordered brightest first with the unknown magnitude last: A, B, C, R And.
    EXPECT_EQ(l.state.starLegend[1], "A, west");
    EXPECT_EQ(l.state.starLegend[2], "B");
    EXPECT_EQ(l.state.starLegend[3], "C");
    EXPECT_EQ(l.state.variableStar, 4);
    EXPECT_EQ(l.state.starLegend[4], "R And");
    EXPECT_EQ(l.variable().code, static_cast<std::int16_t>(StarSource::table));
    // West of the variable is to the right; north is up.
    EXPECT_GT(l.state.stars[1].x, l.variable().x);
    EXPECT_LT(l.state.stars[2].y, l.variable().y);

    // A limit beyond the table's faintest star: the heading claims no more than
    // the table holds.
    const MadeChart deeper = composeChart(
        options({"R And", "--table", table.string(), "--field", "20", "--limit", "15"}));
    EXPECT_DOUBLE_EQ(deeper.limit, 10.1);
    EXPECT_NE(deeper.chart.text.find("\r\nframe 20' x 20'  4 stars to 10.1  ID "),
              std::string::npos)
        << deeper.chart.text.substr(0, 200);
    EXPECT_EQ(deeper.chart.starsWritten, 4u);
}

TEST(ChartRoundTrip, FainterStarFilesShrinkTheDefaultField) {
    REQUIRE_INSTALLED_STARS();
    TempFolder user("user");
    // An empty star file reaching magnitude 13.5 in the user's folder.
    std::string bytes;
    for (std::uint32_t v : {0x835f040au, 2u, 0u, 1u, 0u, 12000u, 1500u, 30u}) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    }
    bytes.append(20 * 4, '\0');
    user.write("stars_5_2v0_1.cat", bytes);
    Options o = options({"R And", "-o", (user.path() / "R.CHT").string()});
    o.userStarsDir = user.path();
    const MadeChart made = composeChart(o);
    EXPECT_DOUBLE_EQ(made.fieldArcmin, 30.0);
    EXPECT_DOUBLE_EQ(made.limit, 13.5);
    EXPECT_EQ(made.tickArcmin, 2);
    o.userStarsDir.clear();
    EXPECT_DOUBLE_EQ(composeChart(o).fieldArcmin, 120.0);
}

TEST(ChartFile, AtMost32767StarsTheBrightestAndTheVariable) {
    TempFolder folder("many");
    Chart chart;
    chart.fieldArcmin = 60.0;
    chart.tickArcmin = 5;
    // 32769 stars; the variable is the faintest of them.
    for (int i = 0; i < 32769; ++i) {
        ChartStar s;
        s.point = {1000 + i % 300 * 100, 1000 + i / 300 * 100};
        s.hasMagnitude = true;
        s.magnitude = 8.0 + (i % 50) * 0.1;
        s.legend = std::to_string(i);
        s.legend.insert(0, 1, 'S');
        chart.stars.push_back(s);
    }
    chart.stars[123].magnitude = 14.0;
    chart.stars[123].isVariable = true;
    chart.stars[123].legend = "V";
    const ChartText t = makeChartText(chart);
    EXPECT_EQ(t.starsWritten, 32767u);
    EXPECT_EQ(t.starsLeftOut, 2u);
    EXPECT_NE(t.text.find("\r\n2 fainter stars left out (at most 32767 a chart)\r\n"),
              std::string::npos);
    const auto p = folder.path() / "MANY.CHT";
    writeChartFile(p, t.text, false);
    Loaded l(p);
    ASSERT_EQ(l.count, 32767);
    ASSERT_EQ(l.state.variableStar, t.variablePosition);
    EXPECT_EQ(l.state.starLegend.at(static_cast<std::size_t>(l.state.variableStar)), "V");
    EXPECT_EQ(l.state.magFaintest, 140);
}

// Stars of equal magnitude are where skyplot puts them once it has read the
// lines: over the cap, with stars of no magnitude, the variable inside a group
// of equals, each comparison letter and photometry row on its own star.
TEST(ChartFile, TiesInMagnitudeOverTheCapKeepEachLabelOnItsStar) {
    TempFolder folder("ties");
    Chart chart;
    chart.fieldArcmin = 60.0;
    chart.tickArcmin = 5;
    const auto star = [&chart](int id, int x, int y, std::optional<double> magnitude) {
        ChartStar s;
        s.point = {x, y};
        s.hasMagnitude = magnitude.has_value();
        s.magnitude = magnitude.value_or(0.0);
        s.legend = "S" + std::to_string(id);
        s.raDeg = id;  // tells the photometry rows' stars apart
        chart.stars.push_back(s);
    };
    // The candidates, six to a magnitude, spread over the field.
    int id = 0;
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 6; ++col, ++id) {
            star(id, 2000 + col * 6000, 2000 + row * 6000, 9.0 + 0.5 * (id % 6));
        }
    }
    // Faint stars of two magnitudes and of none, huddled in a corner, past
    // the cap.
    for (int i = 0; i < 32767; ++i, ++id) {
        star(id, 100 + i % 40, 100 + i / 40 % 40,
             i % 7 == 0 ? std::nullopt : std::optional<double>(i % 2 == 0 ? 14.0 : 14.5));
    }
    ChartStar& variable = chart.stars[14];  // magnitude 10.0, the third of six
    variable.isVariable = true;
    variable.legend = "V";
    chart.sequence.most = 8;
    chart.sequence.labels = LabelStyle::letters;
    chart.sequence.maximum = 9.0;
    chart.sequence.minimum = 11.5;
    chart.sequence.depth = 15.0;
    const ChartText t = makeChartText(chart);
    EXPECT_EQ(t.starsWritten, 32767u);
    EXPECT_EQ(t.starsLeftOut, 36u);
    ASSERT_GE(t.comparisons, 4u) << t.noSequence;
    ASSERT_EQ(t.photometry.size(), t.comparisons);
    const auto p = folder.path() / "TIES.CHT";
    writeChartFile(p, t.text, false);
    Loaded l(p);
    ASSERT_EQ(l.count, 32767);
    ASSERT_EQ(l.state.variableStar, t.variablePosition);
    EXPECT_EQ(l.state.starLegend.at(static_cast<std::size_t>(l.state.variableStar)), "V");
    for (const chart::PhotometryRow& row : t.photometry) {
        int found = 0;
        for (int i = 1; i <= l.count; ++i) {
            if (l.state.starLetter[static_cast<std::size_t>(i)] == row.label) {
                EXPECT_EQ(l.state.starLegend[static_cast<std::size_t>(i)],
                          "S" + std::to_string(static_cast<int>(row.raDeg)))
                    << row.label;
                ++found;
            }
        }
        EXPECT_EQ(found, 1) << row.label;
    }
}

// Magnitudes that are no number are written as 0.2 wherever the brightest
// first order left them, so the written lines' magnitudes are out of order and
// skyplot's second ordering moves them: the variable and each label still
// land on their own stars.
TEST(ChartFile, MagnitudesOutOfOrderKeepEachLabelOnItsStar) {
    TempFolder folder("unordered");
    for (const int spacing : {3, 5, 11}) {
        Chart chart;
        chart.fieldArcmin = 60.0;
        chart.tickArcmin = 5;
        for (int id = 0; id < 60; ++id) {
            ChartStar s;
            s.point = {1500 + id % 8 * 4500, 1500 + id / 8 * 4500};
            s.hasMagnitude = true;
            s.magnitude = id % spacing == 0 ? std::nan("") : 8.0 + 0.5 * (id % 7);
            s.legend = std::to_string(id);
            s.legend.insert(0, 1, 'S');
            s.raDeg = id;
            chart.stars.push_back(s);
        }
        ChartStar& variable = chart.stars[16];
        variable.magnitude = 9.5;
        variable.isVariable = true;
        variable.legend = "V";
        chart.sequence.most = 8;
        chart.sequence.labels = LabelStyle::letters;
        chart.sequence.maximum = 8.0;
        chart.sequence.minimum = 11.0;
        chart.sequence.depth = 15.0;
        const ChartText t = makeChartText(chart);
        ASSERT_GE(t.comparisons, 3u) << spacing << ": " << t.noSequence;
        const auto p = folder.path() / ("U" + std::to_string(spacing) + ".CHT");
        writeChartFile(p, t.text, false);
        Loaded l(p);
        ASSERT_EQ(l.count, 60);
        ASSERT_EQ(l.state.variableStar, t.variablePosition) << spacing;
        EXPECT_EQ(l.state.starLegend.at(static_cast<std::size_t>(l.state.variableStar)), "V");
        for (const chart::PhotometryRow& row : t.photometry) {
            int found = 0;
            for (int i = 1; i <= l.count; ++i) {
                if (l.state.starLetter[static_cast<std::size_t>(i)] == row.label) {
                    std::string legend = std::to_string(static_cast<int>(row.raDeg));
                    legend.insert(0, 1, 'S');
                    EXPECT_EQ(l.state.starLegend[static_cast<std::size_t>(i)], legend)
                        << spacing << " " << row.label;
                    ++found;
                }
            }
            EXPECT_EQ(found, 1) << spacing << " " << row.label;
        }
    }
}

// A star line's numbers as std::to_string writes them, at the ends of their
// ranges and at each new digit, and its legend on one line.
TEST(ChartFile, StarLinesWriteEveryNumberInFull) {
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    struct Row {
        std::int32_t x;
        std::int32_t y;
        std::optional<double> magnitude;
        StarSource source;
        const char* legend;
        const char* written;  // the legend as the line ends
    };
    // Brightest first, as the lines are written.
    const Row rows[] = {
        {kLeast, kMost, -3.0, StarSource::hipparcos, "HIP 1", " HIP 1"},
        {-1, 0, 0.3, StarSource::catalogue, "", ""},
        {9, 10, 0.95, StarSource::table, "  a\tb  \x7f c ", " a b c"},
        {99, 100, 4.44, StarSource::position, "\x01", ""},
        {-999999, 1000000, 9.95, StarSource::catalogue, "x", " x"},
        {kMost, kLeast + 1, 99.99, StarSource::catalogue, "y z", " y z"},
        {123456789, -987654321, 5000.0, StarSource::catalogue, "", ""},
        {-10, -100, std::nullopt, StarSource::catalogue, "none", " none"},
    };
    Chart chart;
    for (const Row& r : rows) {
        ChartStar s;
        s.point = {r.x, r.y};
        s.hasMagnitude = r.magnitude.has_value();
        s.magnitude = r.magnitude.value_or(0.0);
        s.source = r.source;
        s.legend = r.legend;
        chart.stars.push_back(s);
    }
    const ChartText t = makeChartText(chart);
    std::string expected;
    for (const Row& r : rows) {
        ChartStar s;
        s.hasMagnitude = r.magnitude.has_value();
        s.magnitude = r.magnitude.value_or(0.0);
        expected += std::to_string(r.x) + ' ' + std::to_string(r.y) + ' ' +
                    std::to_string(magnitudeTenths(s)) + ' ' +
                    std::to_string(static_cast<int>(r.source)) + r.written + "\r\n";
    }
    const std::size_t from = t.text.find("\r\n", t.text.find("SCALE")) + 2;
    EXPECT_EQ(t.text.substr(from, t.text.find("reletter=") - from), expected);
}

TEST(ChartFile, HeadingsStayHeadings) {
    TempFolder folder("headings");
    Chart chart;
    chart.headings = {"frame study\nsecond", "Xframe", "RA 01 00 00.0 Dec +10 00 00 (2000)"};
    chart.fieldArcmin = 10.0;
    chart.tickArcmin = 1;
    ChartStar a;
    a.point = {100, 100};
    ChartStar b;
    b.point = {5000, 5000};
    b.isVariable = true;
    chart.stars = {a, b};
    const ChartText t = makeChartText(chart);
    EXPECT_EQ(t.text.rfind("chart: frame study second\r\nchart: Xframe\r\n", 0), 0u) << t.text;
    const auto p = folder.path() / "H.CHT";
    writeChartFile(p, t.text, false);
    Loaded l(p);
    EXPECT_EQ(l.state.frameLine, "frame 10' x 10'");
    EXPECT_EQ(l.state.frameNextLine, "SCALE 0.1");
    EXPECT_FLOAT_EQ(l.state.chartScale, 0.1f);
    EXPECT_EQ(l.state.epochLine, "RA 01 00 00.0 Dec +10 00 00 (2000)");
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(l.variable().x, 5000);
}

TEST(ChartFile, NeverOverAnExistingFileWithoutForce) {
    TempFolder folder("write");
    const auto p = folder.path() / "A.CHT";
    writeChartFile(p, "one\r\n", false);
    EXPECT_THROW(writeChartFile(p, "two\r\n", false), DataError);
    EXPECT_EQ(fileText(p), "one\r\n");
    writeChartFile(p, "three\r\n", true);
    EXPECT_EQ(fileText(p), "three\r\n");
    // A failure leaves nothing: a folder under the name, a missing folder.
    std::filesystem::create_directory(folder.path() / "B.CHT");
    EXPECT_THROW(writeChartFile(folder.path() / "B.CHT", "x", true), DataError);
    EXPECT_THROW(writeChartFile(folder.path() / "none" / "C.CHT", "x", false), DataError);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // A.CHT and the folder B.CHT
}

// The faintest magnitude of the field's star lines (the variable left aside).
double faintestStarLine(const Loaded& l) {
    double faintest = 0.0;
    for (int i = 1; i <= l.count; ++i) {
        if (i != l.state.variableStar) {
            faintest = std::max(faintest, l.state.stars[static_cast<std::size_t>(i)].mag / 10.0);
        }
    }
    return faintest;
}

TEST(ChartHeadingsHold, TheFaintestStarHeldAndTheStarsLeftOut) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("held");
    // A limit beyond the packaged files: the Hipparcos files hold a few stars
    // fainter than the rest, and the heading says what the chart holds.
    const MadeChart deep = makeChart(options(
        {"R And", "--limit", "15", "--field", "120", "-o", (folder.path() / "D.CHT").string()}));
    Loaded d(deep.path);
    ASSERT_TRUE(deep.faintestHeld);
    EXPECT_DOUBLE_EQ(std::round(*deep.faintestHeld * 10.0) / 10.0, faintestStarLine(d));
    char held[32] = {};
    std::snprintf(held, sizeof held, " stars to %.1f ", *deep.faintestHeld);
    EXPECT_NE(d.state.frameLine.find(std::to_string(d.count) + held), std::string::npos)
        << d.state.frameLine;

    // A table of 33 000 stars to 18.0: the 233 faintest are left out, and the
    // heading gives the faintest kept, 17.8.
    std::string rows = "ra,dec,vmag\n";
    for (int i = 0; i < 33000; ++i) {
        char row[64] = {};
        std::snprintf(row, sizeof row, "%.6f,%.6f,%.2f\n", 10.0 + (i % 200) * 0.0004,
                      20.0 + (i / 200) * 0.0004, 8.0 + i * 0.0003);
        rows += row;
    }
    const auto table = folder.write("big.csv", rows);
    const MadeChart big =
        makeChart(options({"--ra", "10.04", "--dec", "20.033", "--table", table.string(), "--field",
                           "10", "-o", (folder.path() / "BIG.CHT").string()}));
    EXPECT_EQ(big.chart.starsLeftOut, 233u);
    Loaded b(big.path);
    EXPECT_EQ(b.count, 32767);
    EXPECT_NEAR(*big.faintestHeld, 8.0 + 32766 * 0.0003, 0.006);  // the table has hundredths
    std::snprintf(held, sizeof held, "%.1f", *big.faintestHeld);
    EXPECT_NE(b.state.frameLine.find("32767 stars to " + std::string(held) + ", 233 left out"),
              std::string::npos)
        << b.state.frameLine;
}

TEST(ChartFile, ALongTitleGivesAShortFileNameAndStaysWhole) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("title");
    const std::string title = "Field " + std::string(4994, 'x');
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    MadeChart made;
    EXPECT_NO_THROW(made = makeChart(options({"--ra", "00:24:01.9", "--dec", "+38:34:37", "--field",
                                              "20", "--title", title})));
    std::filesystem::current_path(before);
    EXPECT_EQ(made.path.string().size(), kMostFileNameCharacters + 4);
    const std::string text = fileText(folder.path() / made.path);
    EXPECT_EQ(text.rfind(title + "\r\n", 0), 0u);  // the whole title heads the chart
    Loaded l(folder.path() / made.path);
    EXPECT_LE(l.state.epochLine.size(), 80u);
    EXPECT_EQ(l.state.epochLine.rfind("Field xxx", 0), 0u);
    EXPECT_NE(text.find(" 0 4 " + title + "\r\n"), std::string::npos);  // and the target's legend
}

TEST(ChartFile, ForceThroughALinkReplacesWhatItLeadsTo) {
    TempFolder folder("link");
    std::filesystem::create_directory(folder.path() / "charts");
    const auto real = folder.path() / "charts" / "R_AND.CHT";
    writeChartFile(real, "old\r\n", false);
    const auto link = folder.path() / "R_AND.CHT";
    std::filesystem::create_symlink("charts/R_AND.CHT", link);
    EXPECT_THROW(writeChartFile(link, "new\r\n", false), DataError);
    writeChartFile(link, "new\r\n", true);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(fileText(real), "new\r\n");
    // Nothing else is left in either folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::recursive_directory_iterator(folder.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 3u);
    // A link to nowhere: the file it names is made.
    const auto dangling = folder.path() / "NEW.CHT";
    std::filesystem::create_symlink("charts/NEW.CHT", dangling);
    writeChartFile(dangling, "made\r\n", true);
    EXPECT_EQ(fileText(folder.path() / "charts" / "NEW.CHT"), "made\r\n");
}

TEST(ChartFile, NamesAndUnknownStars) {
    EXPECT_EQ(chartFileName("R And"), "R_AND.CHT");
    EXPECT_EQ(chartFileName("chi  Cyg"), "CHI_CYG.CHT");
    EXPECT_EQ(chartFileName("V1500 Cyg"), "V1500_CYG.CHT");
    EXPECT_EQ(chartFileName("002402+3834"), "002402+3834.CHT");
    EXPECT_EQ(chartFileName("../x"), "X.CHT");
    REQUIRE_INSTALLED_STARS();
    Options o = options({"Q Zzz"});
    try {
        composeChart(o);
        ADD_FAILURE() << "an unknown name was accepted";
    } catch (const DataError& e) {
        const std::string line = e.what();
        EXPECT_EQ(line.rfind("no star \"Q Zzz\" in ", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

TEST(CommandLine, UsageErrors) {
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{},
                                               {"--ra", "10"},
                                               {"--ra", "25:00:00", "--dec", "0"},
                                               {"--ra", "1", "--dec", "2", "R", "And"},
                                               {"R And", "--field", "0"},
                                               {"R And", "--epoch", "1900"},
                                               {"R And", "--limit", "x"},
                                               {"R And", "--bogus"},
                                               {"R And", "-o"},
                                               {"--list", "tonight.txt", "R And"},
                                               {"--list", "tonight.txt", "--ra", "1", "--dec", "2"},
                                               {"--list", "tonight.txt", "-o", "A.CHT"},
                                               {"--list", "tonight.txt", "--sequence-out", "s.csv"},
                                               {"R And", "--sequence-out", ""}}) {
        EXPECT_THROW(options(words), UsageError) << (words.empty() ? "" : words[0]);
    }
    const Options o = options({"--force", "R", "And", "--limit", "9"});
    EXPECT_EQ(o.name, "R And");
    EXPECT_TRUE(o.force);
    EXPECT_DOUBLE_EQ(*o.limit, 9.0);
    EXPECT_EQ(options({"R And", "--sequence-out", "r.csv"}).sequenceOut, "r.csv");
    const Options l = options(
        {"--list", "tonight.txt", "--variables", "a.txt", "--variables", "b.dat", "--field", "30"});
    EXPECT_EQ(l.listFile, "tonight.txt");
    EXPECT_EQ(l.variableFiles, (std::vector<std::filesystem::path>{"a.txt", "b.dat"}));
    EXPECT_TRUE(l.name.empty());
}

}  // namespace
}  // namespace makechart
