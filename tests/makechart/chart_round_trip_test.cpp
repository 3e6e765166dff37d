// Charts made from the installed catalogue and from a table, read back through
// the chart reader skyplot uses: the variable is the table entry the "@" names,
// at the centre of the home view, and the file's lines are what skyplot expects.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "makechart/make_chart.h"
#include "chart/chart_file.h"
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
    EXPECT_EQ(text.rfind("R And  (M)  5.8 - 15.2 V\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\nframe 60' x 60'\r\nSCALE 0.02\r\n"), std::string::npos);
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
    EXPECT_EQ(lines, 3 + 2 + made.chart.starsWritten + 1);
    ASSERT_GT(l.state.variableStar, 0);
    EXPECT_EQ(l.state.starLegend.at(static_cast<std::size_t>(l.state.variableStar)), "R And");
    EXPECT_EQ(l.variable().x, 18000);
    EXPECT_EQ(l.variable().y, 18000);
    EXPECT_EQ(l.variable().code, 1);
    EXPECT_EQ(l.state.epochLine, "RA 00 24 01.9 Dec +38 34 38 (2000)");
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
    EXPECT_EQ(l.state.epochLine, "RA 18 35 14.7 Dec +38 44 10 (1950)");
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
    EXPECT_NE(deeper.chart.text.find("stars to 10.1, "), std::string::npos);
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
        EXPECT_EQ(line.rfind("no variable star \"Q Zzz\" in ", 0), 0u) << line;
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
                                               {"R And", "-o"}}) {
        EXPECT_THROW(options(words), UsageError) << (words.empty() ? "" : words[0]);
    }
    const Options o = options({"--force", "R", "And", "--limit", "9"});
    EXPECT_EQ(o.name, "R And");
    EXPECT_TRUE(o.force);
    EXPECT_DOUBLE_EQ(*o.limit, 9.0);
}

}  // namespace
}  // namespace makechart
