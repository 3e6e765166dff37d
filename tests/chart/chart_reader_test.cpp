// The chart reader on its own: what a load reports to the program around it,
// and in which order, with no screen at all.
#include "chart/chart_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    load("SS Cyg dwarf nova (2000)\nframe 15'\nSCALE 0.5\n100 200 85 1 first\n300 400 60 2 second\n"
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

}  // namespace
}  // namespace chart
