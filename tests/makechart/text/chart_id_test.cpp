// The chart ID: computed from the chart's text, the same for the same text,
// another for another star, lettering or field, unchanged by the ID token
// itself and by line ends, and always a code the chart reader finds.
#include "makechart/text/chart_id.h"

#include <gtest/gtest.h>

#include <set>

#include "chart/photometry_table.h"

namespace makechart {
namespace {

const std::string kChart =
    "R And  M  5.8-15.2V  RA 00 24 01.9 Dec +38 34 37 (2000)\r\n"
    "frame 30' x 30'  21 stars to 10.4  Stellarium catalogue  ID 0000000\r\n"
    "ticks 2'  SCALE 600\r\n"
    "0 0 70 1 HIP 1901\r\n"
    "1200 -3400 89 1 HIP 1910\r\n"
    "-5000 2100 102 2\r\n"
    "reletter==89=102=@1\r\n"
    "photometry 89|00 24 12.00|+38 40 00.0|8.90|0.45|Stellarium|\r\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(ChartId, SameTextSameIdAndTheWrittenIdReadsBack) {
    const std::string written = withChartId(kChart);
    const std::optional<std::string> id = chart::findChartId(written.substr(written.find("frame")));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), kChartIdLength);
    EXPECT_NE(*id, "0000000");
    EXPECT_EQ(*id, chartIdOf(kChart));
    // Read back from the file, the written ID is the chart's ID.
    EXPECT_EQ(chartIdOf(written), *id);
    EXPECT_EQ(withChartId(kChart), written);
    // Line ends do not count.
    std::string lf = written;
    for (std::size_t at; (at = lf.find('\r')) != std::string::npos;) {
        lf.erase(at, 1);
    }
    EXPECT_EQ(chartIdOf(lf), *id);
    for (char c : *id) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << *id;
        EXPECT_EQ(std::string("ILOU").find(c), std::string::npos) << *id;
    }
}

TEST(ChartId, AnotherStarSequenceOrFieldGivesAnotherId) {
    const std::string changes[][2] = {
        {"reletter==89=102=@1", "reletter==89==@1"},      // another sequence
        {"reletter==89=102=@1", "reletter==A=B=@1"},      // other labels
        {"1200 -3400 89 1", "1201 -3400 89 1"},           // a star moved
        {"-5000 2100 102 2", "-5000 2100 103 2"},         // another magnitude
        {"frame 30' x 30'", "frame 60' x 60'"},           // another field
        {"(2000)", "(1950)"},                             // another epoch
        {"|0.45|Stellarium|", "|0.45|APASS|"},            // another photometry
        {"ticks 2'  SCALE 600", "ticks 5'  SCALE 1500"},  // another scale
    };
    std::set<std::string> ids = {chartIdOf(kChart)};
    for (const auto& c : changes) {
        const std::string id = chartIdOf(replaced(kChart, c[0], c[1]));
        EXPECT_TRUE(ids.insert(id).second) << c[0] << " -> " << c[1] << " gave " << id;
    }
}

TEST(ChartId, OnlyThePlaceholderOnTheFrameLineIsReplaced) {
    // No placeholder: the text stays as it is.
    const std::string plain = replaced(kChart, "  ID 0000000", "");
    EXPECT_EQ(withChartId(plain), plain);
    // A legend that looks like an ID is the chart's content, not its ID.
    const std::string legend = replaced(kChart, "HIP 1910", "ID 0000000");
    const std::string written = withChartId(legend);
    EXPECT_NE(written.find("ID 0000000"), std::string::npos);
    EXPECT_NE(chartIdOf(legend), chartIdOf(kChart));
}

}  // namespace
}  // namespace makechart
