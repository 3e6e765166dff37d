// The chart reader on its own: what a load reports to the program around it,
// and in which order, with no screen at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "support/scratch_folder.h"

namespace chart {
namespace {

// Logs every call of the load, echoed lines with their trimmed text.
class Recorder : public LoadListener {
  public:
    void echoLine(const ChartLine& line) override {
        events.push_back("echo " + std::string(trimmedStart(line)));
    }
    void echoDone() override { events.push_back("done"); }
    void noFrameLine() override { events.push_back("no frame"); }
    void ordering() override { events.push_back("ordering"); }
    std::vector<std::string> events;
};

class ChartReader : public ::testing::Test {
  protected:
    std::vector<std::string> load(const std::string& text) {
        {
            std::ofstream out("T.CHT", std::ios::binary | std::ios::trunc);
            out << text;
        }
        Recorder recorder;
        count = loadChartFile(model, "T.CHT", recorder);
        return recorder.events;
    }

    skyplot::testing::ScratchFolder scratch{"lyran-reader"};
    ChartModel model;
    std::int16_t count = 0;
};

TEST_F(ChartReader, ReportsTheLoadInOrder) {
    struct Case {
        const char* name;
        std::string text;
        std::int16_t stars;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"headings, stars and trailing lines",
         "  head one  \r\n\r\nframe\r\nSCALE 1\r\n10 10 50 1\r\n20 20 40 1 x\r\nend  \r\n\r\n"
         "reletter=A=B=\r\n",
         2,
         {"echo head one", "echo frame", "echo end", "echo reletter=A=B=", "done", "ordering"}},
        {"one star is not ordered", "frame\nx\n10 10 50 1\n", 1, {"echo frame", "done"}},
        {"no frame line", "head\nstars\n", 0, {"echo head", "echo stars", "done", "no frame"}},
        {"nothing after the frame line", "frame", 0, {"echo frame", "done"}},
        {"no star lines", "frame\n\nnot a star\n", 0, {"echo frame", "echo not a star", "done"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.text), c.events) << c.name;
        EXPECT_EQ(count, c.stars) << c.name;
    }
}

TEST_F(ChartReader, FillsTheModelInMagnitudeOrderWithTheHomeView) {
    load(
        "SS Cyg dwarf nova (2000)\nframe 15'\nSCALE 0.5\n100 200 85 1 first\n300 400 60 2 second\n"
        "\nreletter=A=B=@2\n");
    ASSERT_EQ(model.starCount, 2);
    EXPECT_EQ(model.epochLine, "SS Cyg dwarf nova (2000)");
    EXPECT_EQ(model.frameLine, "frame 15'");
    EXPECT_EQ(model.chartScale, 0.5f);
    EXPECT_EQ(model.starLegend[1], "second");
    EXPECT_EQ(model.starLegend[2], "first");
    EXPECT_EQ(model.starLetter[1], "A");
    EXPECT_EQ(model.variableStar, 2);
    EXPECT_TRUE(model.fileHasLettering);
    EXPECT_EQ(model.homeCentreX, 200);
    EXPECT_EQ(model.homeCentreY, 300);
    EXPECT_EQ(model.magLimit, 85);
    EXPECT_EQ(model.viewScale, model.homeScale);
}

TEST_F(ChartReader, KeepsThePhotometryLinesAfterTheLettering) {
    // makechart's lines after the lettering line are read into the model;
    // one before it, a broken one and a chart without lettering give none.
    const std::string head = "V (2000)\nframe 10'\nSCALE 1\n10 10 50 1\n20 20 60 1\n";
    const std::string good = "photometry A|21 42 12.34|+43 31 05.6|5.02|0.45|APASS|\r\n";
    const std::string micro =
        "  photometry 60|21 43 01.02|-03 40 11.0|6.00||Tycho-2|micro-variable\n";
    load(head + good + "reletter=A=60=\r\n" + good + "photometry B|21 42|+43|5.1||x|\n" +
         "other text\n" + micro);
    ASSERT_EQ(model.photometry.size(), 2u);
    EXPECT_EQ(model.photometry[0].label, "A");
    EXPECT_NEAR(model.photometry[0].raDeg, 15.0 * (21 + 42 / 60.0 + 12.34 / 3600.0), 1e-9);
    EXPECT_EQ(model.photometry[0].bv, 0.45);
    EXPECT_FALSE(model.photometry[0].microVariable);
    EXPECT_EQ(model.photometry[1].label, "60");
    EXPECT_NEAR(model.photometry[1].decDeg, -(3 + 40 / 60.0 + 11.0 / 3600.0), 1e-9);
    EXPECT_FALSE(model.photometry[1].bv.has_value());
    EXPECT_TRUE(model.photometry[1].microVariable);

    // The next chart read into the same model keeps none of them; without a
    // lettering line to end the star list the line is one more star.
    load(head + good);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(model.photometry.empty()) << "no lettering line";

    // No more rows than the chart has stars, however many lines there are.
    std::string many = head + "reletter=A==\n";
    for (int i = 0; i < 50; ++i) {
        many += good;
    }
    load(many);
    EXPECT_EQ(model.photometry.size(), 2u);
}

}  // namespace
}  // namespace chart
