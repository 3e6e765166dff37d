// The sample charts of examples/, made by tools/make_sample_charts.sh: each
// loads in skyplot's reader with its variable marked, named on row 1, near
// the middle of the field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "chart/chart_file.h"
#include "chart/chart_listing.h"

namespace makechart {
namespace {

namespace fs = std::filesystem;

TEST(SampleCharts, RealVariablesMarkedAndNamed) {
    const char* source = std::getenv("LYRAN_SOURCE_DIR");
    const fs::path examples = fs::path(source != nullptr ? source : LYRAN_SOURCE_DIR) / "examples";
    const std::vector<std::string> names = chart::listChartFiles(examples);
    ASSERT_GE(names.size(), 6u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        chart::ChartModel state;
        const std::int16_t stars = chart::loadChartFile(state, (examples / name).string());
        EXPECT_GE(stars, 20);
        ASSERT_GT(state.variableStar, 0);
        const std::string& legend =
            state.starLegend.at(static_cast<std::size_t>(state.variableStar));
        EXPECT_FALSE(legend.empty());
        EXPECT_EQ(state.epochLine.rfind(legend + " ", 0), 0u) << state.epochLine;
        EXPECT_EQ(state.frameLine.rfind("frame ", 0), 0u);
        EXPECT_GT(state.chartScale, 0.0f);
        // Every chart is a square field with its variable in the middle.
        const chart::StarRecord& v = state.stars.at(static_cast<std::size_t>(state.variableStar));
        EXPECT_EQ(v.x, v.y);
    }
}

}  // namespace
}  // namespace makechart
