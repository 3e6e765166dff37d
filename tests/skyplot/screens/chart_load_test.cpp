#include "skyplot/screens/chart_load.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "chart_load_fixture.h"
#include "display/display.h"
#include "display/headless.h"
#include "support/pipe_watch.h"

namespace {

using chart_load_fixture::ChartFile;
namespace fs = std::filesystem;

TEST_F(ChartFile, FrameLineHasFrameAtPositionOneOrTwoOfItsTrimmedText) {
    const struct {
        const char* line;
        bool frame;
    } cases[] = {
        {"frame", true},      {"xframe of 20'", true}, {"    frame", true},
        {"  #frame  ", true}, {"Frame", false},        {"abframe", false},
        {"frame3", true},     {"the frame", false},    {"  ab frame", false},
    };
    for (const auto& c : cases) {
        const std::size_t beepsBefore = backend.beeps().size();
        const std::int16_t n = load({"heading", c.line, "", "100 200 9 1"});
        EXPECT_EQ(n, c.frame ? 1 : 0) << c.line;
        // Without a frame line the reader beeps once; with one it does not.
        EXPECT_EQ(backend.beeps().size() - beepsBefore, c.frame ? 0u : 1u) << c.line;
    }
}

TEST_F(ChartFile, EpochLineIsTheLastHeadingOrFrameLinePassingTheOrTest) {
    const struct {
        std::vector<std::string> lines;
        const char* epoch;
    } cases[] = {
        {{"Chart of V404 Cyg   2000", "frame"}, "Chart of V404 Cyg 2000"},  // "2000" at 20
        {{"abc 1950 chart", "frame"}, ""},                                  // "1950" at 5
        // "1950" at 16 and "2000" at 3: 16 OR 3 = 19.
        {{"ab2000 xxxxxxxx1950", "frame"}, "ab2000 xxxxxxxx1950"},
        {{"ab2000 xxxxxxxx1950x", "xx1950 also not", "frame"}, "ab2000 xxxxxxxx1950x"},
        {{"   first 1950 epoch line x", "second epoch line   2000", "frame"},
         "second epoch line 2000"},
        {{"first epoch line    2000", "frame of chart with epoch 1950"},
         "frame of chart with epoch 1950"},
        // Lines after the frame line are not heading lines.
        {{"frame", "SCALE 1  epoch 2000 2000 2000"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = c.lines;
        if (lines.back() == "frame" || lines.back().rfind("frame", 0) == 0) {
            lines.push_back("");
        }
        lines.push_back("1 2 3 4");
        ASSERT_EQ(load(lines), 1);
        EXPECT_EQ(s.epochLine, c.epoch) << c.lines.front();
    }
}

TEST_F(ChartFile, ScaleNeedsTheWordABlankAndANumberOfAtLeastOneHundredThousandth) {
    const struct {
        const char* line;
        float scale;
    } cases[] = {
        {"SCALE 0.5", 0.5f},
        {"scale 0.5", 0.5f},
        {"Chart Scale: 0.5 arcsec", 0.5f},  // the word ends at the first blank
        {"SCALE 50", 50.0f},
        {"SCALE 0.00001", 0.00001f},
        // Below 0.00001 as written, but 0.00001 in single precision: kept.
        {"SCALE 0.0000099999999", 0.00001f},
        {"SCALE 0.0000099999", 0.02f},
        {"SCALE\t0.25", 0.25f},
        {"SCALE   2.5e-1 units", 0.25f},
        {"SCALE 0", 0.02f},
        {"SCALE -1", 0.02f},
        {"SCALE 0.000001", 0.02f},
        {"SCALE 5", 0.02f},  // a one-character number at the very end
        {"SCALE 5 ", 5.0f},
        {"SCALE=0.5", 0.02f},
        {"SCALE", 0.02f},
        {"SCALE ", 0.02f},
        {"no scale here 0.5", 0.02f},
        {"", 0.02f},
        {"SCALE x0.5", 0.02f},
        // Beyond single precision: the largest float, never an infinity.
        {"SCALE 1e300", std::numeric_limits<float>::max()},
        {"SCALE 1e99999", std::numeric_limits<float>::max()},
        {"SCALE -1e300", 0.02f},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(load({"frame", c.line, "1 2 3 4"}), 1) << c.line;
        EXPECT_EQ(s.chartScale, c.scale) << c.line;
    }
}

TEST_F(ChartFile, StarLineFieldsNumbersAndRounding) {
    constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
    const struct {
        std::string line;
        std::int32_t x, y;
        const char* magText;
        std::int16_t mag, code;
        const char* legend;
    } cases[] = {
        {"100 200 123 1 BD+12 345", 100, 200, "123", 123, 1, "BD+12 345"},
        {"100 200 123 1", 100, 200, "123", 123, 1, ""},
        {"   100 200 123 1    ", 100, 200, "123", 123, 1, ""},
        // Two spaces make an empty field that reads as 0.
        {"100 200  123 1", 100, 200, "", 0, 123, "1"},
        {"100 200 123 1   leg  end", 100, 200, "123", 123, 1, "  leg  end"},
        {"100.6 200.5 12.5 0.5", 101, 200, "12.5", 12, 0, ""},
        {"101.5 -2.5 13.5 -0.5", 102, -2, "13.5", 14, 0, ""},
        {"+7 -.5 5. 1E2x", 7, 0, "5.", 5, 100, ""},
        {"1e3 2.5e+2 8e-1 12abc", 1000, 250, "8e-1", 1, 12, ""},
        {"abc def ghi jkl", 0, 0, "ghi", 0, 0, ""},
        {"- + . e5", 0, 0, ".", 0, 0, ""},
        // Out of range: saturated, never undefined.
        {"1e20 -1e20 99999 -99999", kMax32, kMin32, "99999", 32767, -32768, ""},
        {"nan inf 1e999 -1e999", 0, 0, "1e999", 32767, -32768, ""},
        {"2147483647.4 -2147483648.6 32767.5 -32768.5", kMax32, kMin32, "32767.5", 32767, -32768,
         ""},
        {"1e-999 0.0000 00012 1e", 0, 0, "00012", 12, 1, ""},
        {"1 2 3 " + std::string(400, '9'), 1, 2, "3", 3, 32767, ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(load({"frame", "", c.line}), 1) << c.line;
        EXPECT_EQ(star(1).x, c.x) << c.line;
        EXPECT_EQ(star(1).y, c.y) << c.line;
        EXPECT_EQ(s.starMagText[1], c.magText) << c.line;
        EXPECT_EQ(star(1).mag, c.mag) << c.line;
        EXPECT_EQ(star(1).code, c.code) << c.line;
        EXPECT_EQ(s.starLegend[1], c.legend) << c.line;
        EXPECT_EQ(s.starLetter[1], "") << c.line;
    }
}

TEST_F(ChartFile, ConsoleShowsHeadingsFrameAndTrailingLinesInOrder) {
    const std::int16_t n = load({"", "  Chart of RZ Tri  ", "   ", "  frame 20'",
                                 "SCALE 0.5 hidden", "100 200 123 1 hidden", "300 400 90 2",
                                 "100 200 123", "", "  tail one  ", "reletter=A=B=", "   "});
    EXPECT_EQ(n, 2);
    const std::vector<std::string> expected = {"Chart of RZ Tri", "frame 20'",     "100 200 123",
                                               "tail one",        "reletter=A=B=", "Sorting..."};
    EXPECT_EQ(console(), expected);
    EXPECT_TRUE(backend.beeps().empty());

    // The first line after the star lines is shown even when it is empty.
    load({"frame", "", "1 2 3 4", "", "", "end"});
    EXPECT_EQ(console(), (std::vector<std::string>{"frame", "", "end"}));
}

TEST_F(ChartFile, FilesWithoutStarLines) {
    const struct {
        const char* name;
        std::string content;
        std::vector<std::string> console;
        std::size_t beeps;
    } cases[] = {
        {"empty", "", {}, 1},
        {"no frame line", "one\r\n\r\n two\r\nFrame\r\n", {"one", "two", "Frame"}, 1},
        {"ends with the frame line", "head\r\nframe\r\n", {"head", "frame"}, 0},
        {"ends with the frame-next line", "frame\r\nSCALE 0.5\r\n", {"frame"}, 0},
        // The empty line ends the star list before it begins.
        {"empty line after the frame-next line",
         "frame\r\nSCALE 0.5\r\n\r\n1 2 3 4\r\n",
         {"frame", "", "1 2 3 4"},
         0},
    };
    for (const auto& c : cases) {
        const std::size_t beepsBefore = backend.beeps().size();
        EXPECT_EQ(loadFile(write(c.content)), 0) << c.name;
        EXPECT_EQ(s.starCount, 0) << c.name;
        EXPECT_EQ(console(), c.console) << c.name;
        EXPECT_EQ(backend.beeps().size() - beepsBefore, c.beeps) << c.name;
    }
    // The scale is read even when no star line follows.
    load({"frame", "SCALE 0.5"});
    EXPECT_EQ(s.chartScale, 0.5f);
}

TEST_F(ChartFile, UnreadableChartReadsAsAFileWithoutAFrameLine) {
    fs::create_directories(dir / "FOLDER.CHT");
    const fs::path pipe = dir / "PIPE.CHT";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string paths[] = {(dir / "GONE.CHT").string(), (dir / "FOLDER.CHT").string(),
                                 pipe.string()};
    for (const std::string& path : paths) {
        const std::size_t beepsBefore = backend.beeps().size();
        skyplot::testing::PipeWatch watch(pipe);
        EXPECT_EQ(loadFile(path), 0) << path;
        // A pipe is never opened: that would wait for a writer for ever.
        EXPECT_FALSE(watch.opened()) << path;
        EXPECT_TRUE(console().empty()) << path;
        EXPECT_EQ(backend.beeps().size() - beepsBefore, 1u) << path;
    }
}

TEST_F(ChartFile, LineEndsOfAnyKindReadTheSame) {
    const std::string lines[] = {"Chart of SS Cyg, epoch 2000",
                                 "frame",
                                 "SCALE 0.5",
                                 "10 20 30 1 a",
                                 "40 50 60 2 b",
                                 "reletter=A=B=@1"};
    std::string dos;
    std::string unix;
    for (const std::string& line : lines) {
        dos += line + "\r\n";
        unix += line + "\n";
    }
    const std::string noLastEnd = unix.substr(0, unix.size() - 1);
    const std::string dosNoLastEnd = dos.substr(0, dos.size() - 2);
    for (const std::string& content : {dos, unix, noLastEnd, dosNoLastEnd}) {
        ASSERT_EQ(loadFile(write(content)), 2);
        EXPECT_EQ(s.epochLine, "Chart of SS Cyg, epoch 2000");
        EXPECT_EQ(s.frameLine, "frame");
        EXPECT_EQ(s.frameNextLine, "SCALE 0.5");
        EXPECT_EQ(s.chartScale, 0.5f);
        EXPECT_EQ(s.starLegend[1], "a");
        EXPECT_EQ(s.starLetter[1], "A");
        EXPECT_EQ(s.starLetter[2], "B");
        EXPECT_EQ(s.variableStar, 1);
    }
}

TEST_F(ChartFile, LetteringLineFillsTheOrderedPositions) {
    const struct {
        const char* line;
        std::vector<std::string> letters;  // positions 1 to 4
        std::int16_t variableStar;
    } cases[] = {
        {"reletter=A=B==C=@2", {"A", "B", "", "C"}, 2},
        {"reletter=", {"", "", "", ""}, 0},
        {"reletter=A=", {"A", "", "", ""}, 0},
        // The text after the last "=" is no field.
        {"  saved reletter=*12=B=tail", {"*12", "B", "", ""}, 0},
        // Fields beyond the last star are ignored.
        {"reletter=A=B=C=D=E=F=G=@4", {"A", "B", "C", "D"}, 4},
        {"reletter=A=B=@ 3", {"A", "B", "", ""}, 0},
        {"reletter=A=B=@2.5", {"A", "B", "", ""}, 2},
        {"reletter=A=B=@99999", {"A", "B", "", ""}, 32767},
        {"x@3 reletter=A=", {"A", "", "", ""}, 3},
    };
    for (const auto& c : cases) {
        s.displayMode = 1;
        ASSERT_EQ(load({"frame", "", "1 2 5 1", "3 4 6 2", "5 6 7 3", "7 8 8 4", "", c.line,
                        "reletter=X=X=X=X=@1"}),
                  4);
        std::vector<std::string> letters;
        for (int i = 1; i <= 4; ++i) {
            letters.push_back(s.starLetter[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(letters, c.letters) << c.line;
        EXPECT_EQ(s.variableStar, c.variableStar) << c.line;
        EXPECT_TRUE(s.fileHasLettering) << c.line;
        EXPECT_TRUE(s.letteringAvailable) << c.line;
        EXPECT_EQ(s.displayMode, 4) << c.line;
    }
}

TEST_F(ChartFile, LetteringFieldsFollowTheTableOrderNotTheFileOrder) {
    ASSERT_EQ(load({"frame", "", "1 1 50 1", "2 2 0 2", "3 3 30 3", "4 4 50 4", "5 5 20 5",
                    "reletter=first=second=third=fourth=fifth=@3"}),
              5);
    const int lines[] = {5, 3, 4, 1, 2};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(star(i).code, lines[i - 1]) << i;
    }
    EXPECT_EQ(star(1).mag, 20);
    EXPECT_EQ(s.starLetter[1], "first");
    EXPECT_EQ(star(3).code, 4);
    EXPECT_EQ(s.starLetter[3], "third");
    EXPECT_EQ(s.variableStar, 3);
}

TEST_F(ChartFile, DisplayModeFollowsTheLetteringLineFromChartToChart) {
    const std::vector<std::string> lettered = {"frame", "", "1 2 3 4", "reletter=A=@1"};
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool lettering;
    } charts[] = {
        {"lettered", lettered, true},
        {"no trailing lines", {"frame", "", "1 2 3 4"}, false},
        {"lettered again", lettered, true},
        {"trailing lines without lettering", {"frame", "", "1 2 3 4", "", "letter=A="}, false},
        {"lettered a third time", lettered, true},
        // Before the frame line the marker is only a heading line.
        {"lettering line before the frame", {"reletter=A=@1", "frame", "", "1 2 3 4"}, false},
    };
    for (const auto& c : charts) {
        ASSERT_EQ(load(c.lines), 1) << c.name;
        EXPECT_EQ(s.fileHasLettering, c.lettering) << c.name;
        EXPECT_EQ(s.letteringAvailable, c.lettering) << c.name;
        EXPECT_EQ(s.displayMode, c.lettering ? 4 : 2) << c.name;
        EXPECT_EQ(s.starLetter[1], c.lettering ? "A" : "") << c.name;
        EXPECT_EQ(s.variableStar, c.lettering ? 1 : 0) << c.name;
    }
    // Any other display mode stays without a lettering line.
    for (std::int16_t mode : {1, 3}) {
        s.displayMode = mode;
        ASSERT_EQ(load({"frame", "", "1 2 3 4"}), 1);
        EXPECT_EQ(s.displayMode, mode);
    }
}

TEST_F(ChartFile, SpaceRunsReduceInTheShownLinesOnly) {
    ASSERT_EQ(load({"  Chart   of  W UMa   2000  ", "   frame  10'   x  ", "  SCALE   0.5  ",
                    "1 2 3 4  two  spaces"}),
              1);
    EXPECT_EQ(s.epochLine, "Chart of W UMa 2000");
    EXPECT_EQ(s.frameLine, " frame 10' x ");
    EXPECT_EQ(s.frameNextLine, " SCALE 0.5 ");
    EXPECT_EQ(s.starLegend[1], " two  spaces");
}

TEST_F(ChartFile, PrintsSortingOnlyForMoreThanOneStar) {
    ASSERT_EQ(load({"frame", "", "10 10 50 1"}), 1);
    EXPECT_EQ(console(), (std::vector<std::string>{"frame"}));
    EXPECT_EQ(screen.cursorColumn(), 1);
    ASSERT_EQ(load({"frame", "", "10 10 50 1", "20 20 40 1"}), 2);
    EXPECT_EQ(console(), (std::vector<std::string>{"frame", "Sorting..."}));
    EXPECT_EQ(screen.cursorColumn(), 12);  // no line end
}

TEST_F(ChartFile, StarLinesPastTheSignedSixteenBitCountAreTrailingLines) {
    std::string content = "frame\r\n\r\n";
    for (int i = 1; i <= 32767 + 2; ++i) {
        content += std::to_string(i) + " 7 " + std::to_string(i % 10) + " " +
                   std::to_string(i % 1000) + " S" + std::to_string(i) + "\r\n";
    }
    content += "reletter=A=B=@5\r\n";
    ASSERT_EQ(loadFile(write(content)), 32767);
    EXPECT_EQ(s.starCount, 32767);
    EXPECT_EQ(s.stars.size(), 32768u);
    EXPECT_EQ(s.maxX, 32767);
    EXPECT_TRUE(s.fileHasLettering);
    EXPECT_EQ(s.variableStar, 5);
    // The two star lines past the count are shown as trailing lines.
    const std::vector<std::string> rows = console();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[rows.size() - 4], "32768 7 8 768 S32768");
    EXPECT_EQ(rows[rows.size() - 3], "32769 7 9 769 S32769");
    EXPECT_EQ(rows[rows.size() - 2], "reletter=A=B=@5");
    EXPECT_EQ(rows.back(), "Sorting...");
}

TEST_F(ChartFile, LoadReplacesThePreviousChart) {
    ASSERT_EQ(load({"epoch 1950 xxxxxxxxxxxxxxxx", "frame A", "SCALE 0.5", "10 10 5 1", "90 30 6 2",
                    "reletter=A=B=@2"}),
              2);
    ASSERT_EQ(load({"frame B", "", "500 600 1 1"}), 1);
    EXPECT_EQ(s.epochLine, "");
    EXPECT_EQ(s.frameLine, "frame B");
    EXPECT_EQ(s.chartScale, 0.02f);
    EXPECT_EQ(s.variableStar, 0);
    EXPECT_EQ(s.stars.size(), 2u);
    EXPECT_EQ(s.minX, 500);
    EXPECT_EQ(s.magLimit, 0);
    EXPECT_EQ(s.homeScale, 0.02f);
    EXPECT_EQ(s.viewCentreX, 500);
    EXPECT_EQ(s.viewCentreY, 600);
}

}  // namespace
