// Sequences of bright variables with the package's catalogue and the
// defaults: the field widens until it holds comparison stars from near the
// maximum to past the minimum, and says so; a chart's ID is the same for the
// same chart and another for another sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "chart/photometry_table.h"
#include "makechart/make_chart.h"
#include "makechart/sequence/sequence_table.h"
#include "makechart/text/chart_id.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;

Options namedStar(const std::string& name) {
    Options o;
    o.name = name;
    o.starsDir = installedStars();
    o.userStarsDir.clear();
    o.searchVariableFolders = false;
    return o;
}

TEST(SequenceCharts, BrightVariablesGetSequencesFromMaximumToPastMinimum) {
    REQUIRE_INSTALLED_STARS();
    const struct {
        const char* name;
        double maximum;
        double minimum;
    } cases[] = {{"delta Cep", 3.48, 4.37}, {"eta Aql", 3.48, 4.33}, {"Algol", 2.12, 3.39}};
    for (const auto& c : cases) {
        const MadeChart made = composeChart(namedStar(c.name));
        ASSERT_GE(made.chart.comparisons, kFewestComparisons) << c.name;
        ASSERT_EQ(made.chart.photometry.size(), made.chart.comparisons) << c.name;
        double brightest = 99.0;
        double faintest = -99.0;
        for (const chart::PhotometryRow& r : made.chart.photometry) {
            brightest = std::min(brightest, r.v);
            faintest = std::max(faintest, r.v);
            EXPECT_EQ(r.source, "Stellarium") << c.name;
            EXPECT_TRUE(r.bv.has_value()) << c.name << " " << r.label;
        }
        EXPECT_LE(brightest, c.maximum + 0.3) << c.name;
        EXPECT_GE(faintest, c.minimum + 0.3) << c.name;
        // The wider field is said, in one line.
        EXPECT_GT(made.fieldArcmin, 120.0) << c.name;
        EXPECT_LE(made.fieldArcmin, kWidestFieldArcmin) << c.name;
        ASSERT_FALSE(made.warnings.empty()) << c.name;
        EXPECT_NE(made.warnings.back().find("; widened to "), std::string::npos)
            << made.warnings.back();
        // The photometry lines read back as the table made.
        std::size_t lines = 0;
        for (std::size_t at = made.chart.text.find("\nphotometry "); at != std::string::npos;
             at = made.chart.text.find("\nphotometry ", at + 1)) {
            const std::size_t end = made.chart.text.find('\n', at + 1);
            const auto row = chart::parsePhotometryLine(
                std::string_view(made.chart.text).substr(at + 1, end - at - 1));
            ASSERT_TRUE(row) << c.name;
            EXPECT_EQ(row->label, made.chart.photometry[lines].label);
            ++lines;
        }
        EXPECT_EQ(lines, made.chart.comparisons) << c.name;
    }
    // delta Cep's classic comparisons, zeta and eps Cep, vary by hundredths:
    // taken, and marked.
    const MadeChart deltaCep = composeChart(namedStar("delta Cep"));
    std::size_t micro = 0;
    for (const chart::PhotometryRow& r : deltaCep.chart.photometry) {
        micro += r.microVariable ? 1 : 0;
    }
    EXPECT_GE(micro, 2u);
}

TEST(SequenceCharts, AGivenFieldDoesNotWidenAndNoneIsSaidInOneLine) {
    REQUIRE_INSTALLED_STARS();
    Options o = namedStar("Polaris");
    o.fieldArcmin = 120.0;
    const MadeChart made = composeChart(o);
    EXPECT_EQ(made.fieldArcmin, 120.0);
    EXPECT_EQ(made.chart.comparisons, 0u);
    ASSERT_EQ(made.warnings.size(), 1u);
    EXPECT_EQ(made.warnings[0],
              "alf UMi: no comparison stars: no star of the field between 1.7 and 2.6");
}

TEST(SequenceCharts, TheSameChartTheSameIdAnotherSequenceAnother) {
    REQUIRE_INSTALLED_STARS();
    Options o = namedStar("R And");
    o.fieldArcmin = 60.0;
    const MadeChart a = composeChart(o);
    const MadeChart b = composeChart(o);
    ASSERT_EQ(a.chart.chartId.size(), kChartIdLength);
    EXPECT_EQ(a.chart.chartId, b.chart.chartId);
    EXPECT_EQ(a.chart.text, b.chart.text);
    EXPECT_EQ(chartIdOf(a.chart.text), a.chart.chartId);
    o.comparisons = 3;
    const MadeChart fewer = composeChart(o);
    EXPECT_NE(fewer.chart.chartId, a.chart.chartId);
    o.comparisons = 12;
    o.letterLabels = true;
    EXPECT_NE(composeChart(o).chart.chartId, a.chart.chartId);
    o.letterLabels = false;
    o.fieldArcmin = 61.0;
    EXPECT_NE(composeChart(o).chart.chartId, a.chart.chartId);
}

TEST(SequenceCharts, AStarWithoutARangeSaysSoAndSpansItsOwnMagnitude) {
    REQUIRE_INSTALLED_STARS();
    // L2 Pup (2.6-6.2) is in none of the package's variable tables.
    const MadeChart made = composeChart(namedStar("L2 Pup"));
    EXPECT_EQ(made.chart.text.rfind("L2 Pup  range unknown  RA 07 13 ", 0), 0u)
        << made.chart.text.substr(0, 80);
    ASSERT_GE(made.chart.comparisons, 1u);
    // Round the star's own 5.1: no comparison 1.5 magnitudes plus a margin
    // beyond it.
    for (const chart::PhotometryRow& r : made.chart.photometry) {
        EXPECT_GE(r.v, 5.1 - 1.5 - 0.35) << r.label;
        EXPECT_LE(r.v, 5.1 + 1.5 + 0.35) << r.label;
    }
    // eta Car, from makechart's own list, is marked on its package star.
    const MadeChart eta = composeChart(namedStar("HD 93308"));
    EXPECT_EQ(eta.chart.text.rfind("eta Car  SDOR  -1.0-7.9V  RA 10 45 03.5 Dec -59 41 04", 0), 0u)
        << eta.chart.text.substr(0, 80);
    // The package's own star at the centre, with its magnitude, carries the name.
    EXPECT_NE(eta.chart.text.find("\r\n36000 36000 64 2 eta Car\r\n"), std::string::npos);
}

TEST(SequenceCharts, SequenceOutWritesTheChartsTable) {
    REQUIRE_INSTALLED_STARS();
    testing::TempFolder folder("sequence-out");
    Options o = namedStar("R And");
    o.fieldArcmin = 60.0;
    o.output = folder.path() / "R_AND.CHT";
    o.sequenceOut = folder.path() / "r_and.csv";
    const MadeChart made = makeChart(o);
    std::ifstream in(o.sequenceOut, std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(csv, sequenceCsv(made.chart.photometry, made.chart.chartId));
    ASSERT_GE(made.chart.photometry.size(), 4u);
    EXPECT_NE(csv.find("\r\n" + made.chart.chartId + "," + made.chart.photometry[0].label + ","),
              std::string::npos)
        << csv;
    // Again without --force: the table's file is refused before the chart is
    // written, so neither changes.
    std::filesystem::remove(o.output);
    EXPECT_THROW(makeChart(o), DataError);
    EXPECT_FALSE(std::filesystem::exists(o.output));
    o.force = true;
    EXPECT_NO_THROW(makeChart(o));
    EXPECT_TRUE(std::filesystem::exists(o.output));
}

}  // namespace
}  // namespace makechart
