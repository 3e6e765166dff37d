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

#include "display/display.h"
#include "display/headless.h"
#include "skyplot/screens/chart_load.h"
#include "support/pipe_watch.h"

namespace {

namespace fs = std::filesystem;

// A fresh state over a headless text console, and a scratch folder for the
// chart files of one test.
class ChartFile : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              (std::string("lyran_chart_") + info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        screen.setScreenMode(display::ScreenMode::Text);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& content, const std::string& name = "TEST.CHT") {
        const fs::path path = dir / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return path.string();
    }
    // Writes the lines with DOS line ends and loads them on a cleared console.
    std::int16_t load(const std::vector<std::string>& lines) {
        std::string content;
        for (const std::string& line : lines) {
            content += line + "\r\n";
        }
        return loadFile(write(content));
    }
    std::int16_t loadFile(const std::string& path) {
        screen.setScreenMode(display::ScreenMode::Text);
        return skyplot::loadChart(s, path);
    }
    // The console rows up to the last one written, without trailing spaces.
    std::vector<std::string> console() const {
        std::vector<std::string> rows;
        for (int r = 1; r <= screen.textRows(); ++r) {
            std::string text = screen.rowText(r);
            text.erase(text.find_last_not_of(' ') + 1);
            rows.push_back(text);
        }
        while (!rows.empty() && rows.back().empty()) {
            rows.pop_back();
        }
        return rows;
    }
    const skyplot::StarRecord& star(int i) const { return s.stars.at(static_cast<std::size_t>(i)); }

    fs::path dir;
    display::HeadlessBackend backend;
    display::Display screen{backend};
    skyplot::SkyplotState s{screen};
};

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

// The console as a plain grid of characters: every printed character goes to
// its cell, a line end or a wrap moves to the next row, and the last row
// scrolls the whole screen. The echo of a load must leave what this leaves.
class ConsoleModel {
  public:
    explicit ConsoleModel(int rows)
        : rows_(rows), cells_(static_cast<std::size_t>(rows) * 80, ' ') {}
    void put(char ch) {
        if (column_ > 80) {
            newLine();
        }
        cellAt(row_, column_) = ch;
        ++column_;
    }
    // Puts the first count characters of the pattern below, a row's part at
    // a time.
    void putPattern(std::uint64_t count) {
        char ch = 'A';
        while (count > 0) {
            if (column_ > 80) {
                newLine();
            }
            char* cell = &cellAt(row_, column_);
            const auto n = static_cast<int>(std::min<std::uint64_t>(count, 81 - column_));
            for (int k = 0; k < n; ++k) {
                cell[k] = ch;
                ch = ch == 'W' ? 'A' : static_cast<char>(ch + 1);
            }
            column_ += n;
            count -= static_cast<std::uint64_t>(n);
        }
    }
    void print(std::string_view text, bool lineEnd) {
        for (char ch : text) {
            put(ch);
        }
        if (lineEnd) {
            newLine();
        }
    }
    void newLine() {
        column_ = 1;
        if (row_ < rows_) {
            ++row_;
            return;
        }
        // Scrolling turns the ring: the old top row becomes the cleared bottom.
        top_ = (top_ + 1) % rows_;
        for (int c = 1; c <= 80; ++c) {
            cellAt(rows_, c) = ' ';
        }
    }
    std::string row(int r) { return std::string(&cellAt(r, 1), 80); }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }

  private:
    char& cellAt(int r, int c) {
        const int ring = (top_ + r - 1) % rows_;
        return cells_[static_cast<std::size_t>(ring * 80 + c - 1)];
    }
    int rows_;
    std::string cells_;
    int top_ = 0;
    int row_ = 1;
    int column_ = 1;
};

// The characters of a long line, position by position: a period of 23 is
// prime to the 80 columns, so a row shifted by any amount shows.
char patternAt(std::uint64_t i) {
    return static_cast<char>('A' + i % 23);
}

// Writes a file piece by piece, so a huge test file never sits in memory.
void writeLong(const fs::path& path, const std::function<void(std::ofstream&)>& body) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    body(out);
}

long peakResidentMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

TEST_F(ChartFile, TheFirstByte26EndsTheTextInBothPasses) {
    const struct {
        const char* name;
        std::string content;
        std::int16_t stars;
        std::vector<std::string> console;
        std::vector<std::string> letters;
    } cases[] = {
        // DOS editors end the file with the mark after the last line end.
        {"after the last line end",
         "frame\r\n\r\n1 2 5 4\r\n3 4 6 2\r\n\x1a",
         2,
         {"frame", "Sorting..."},
         {"", ""}},
        {"ending the lettering line",
         "frame\r\n\r\n1 2 5 4\r\n3 4 6 2\r\nreletter=A=B=@2\x1a",
         2,
         {"frame", "reletter=A=B=@2", "Sorting..."},
         {"A", "B"}},
        // Everything after the mark is no text, another lettering line included.
        {"before later lines",
         "frame\r\n\r\n1 2 5 4\r\n3 4 6 2\r\nreletter=A=\x1areletter=X=Y=\r\nnote\r\n",
         2,
         {"frame", "reletter=A=", "Sorting..."},
         {"A", ""}},
        {"inside the star list",
         "frame\r\n\r\n1 2 5 4\r\n3 4 6 2\x1a\r\n5 6 7 8\r\nreletter=A=B=C=\r\n",
         2,
         {"frame", "Sorting..."},
         {"", ""}},
        {"after a carriage return",
         "frame\r\n\r\n1 2 5 4\r\nreletter=Q=\r\x1a\n",
         1,
         {"frame", "reletter=Q="},
         {"Q"}},
        // Only the first byte 26 counts; one before the frame line ends a
        // chart without star lines.
        {"before the frame line",
         "heading\r\n\x1a\r\nframe\r\n\r\n1 2 5 4\r\n",
         0,
         {"heading"},
         {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(loadFile(write(c.content)), c.stars) << c.name;
        EXPECT_EQ(console(), c.console) << c.name;
        for (std::size_t i = 0; i < c.letters.size(); ++i) {
            EXPECT_EQ(s.starLetter[i + 1], c.letters[i]) << c.name;
        }
        if (c.stars > 0) {
            EXPECT_EQ(s.fileHasLettering, !c.letters.empty() && c.letters[0] != "") << c.name;
        }
    }
    // A mark far into the file, past the first block the reader takes.
    std::string content = "frame\r\n\r\n";
    for (int i = 1; i <= 30000; ++i) {
        content += std::to_string(i) + " 5 9 1 legend\r\n";
    }
    content += "\x1a";
    content += "31 32 33 34\r\nreletter=A=\r\n";
    ASSERT_EQ(loadFile(write(content)), 30000);
    EXPECT_FALSE(s.fileHasLettering);
}

TEST_F(ChartFile, LinesAcrossBlockBoundariesReadTheSame) {
    // A padding heading moves the star lines so that every byte of one of them
    // (its carriage return included) in turn ends the reader's first block.
    const std::string starText = "1234 5678 9 7 a legend  ";
    for (std::size_t shift = 0; shift <= starText.size() + 2; ++shift) {
        const std::size_t block = 256 * 1024;
        const std::string head = "frame\r\n\r\n";
        std::string padding(block - head.size() - 20 + shift, 'p');
        std::string content = padding + "\r\n" + head;
        while (content.size() < block + 200) {
            content += starText + "\r\n";
        }
        content += "reletter=A=B=\r\n";
        const int lines = static_cast<int>((content.size() - padding.size() - 2 - head.size()) /
                                           (starText.size() + 2));
        ASSERT_EQ(loadFile(write(content)), lines) << shift;
        for (int i = 1; i <= lines; ++i) {
            ASSERT_EQ(star(i).x, 1234) << shift << " star " << i;
            ASSERT_EQ(star(i).code, 7);
            ASSERT_EQ(s.starLegend[static_cast<std::size_t>(i)], "a legend") << shift;
        }
        EXPECT_EQ(s.starLetter[2], "B") << shift;
    }
}

TEST_F(ChartFile, EchoLeavesTheScreenThatPrintingEveryLineLeaves) {
    // Lines of every length, a 200 000-character heading and a trailing line of
    // three megabytes (longer than the reader keeps) with spaces around it.
    std::vector<std::string> lines = {"Chart heading 2000"};
    std::string wide;
    for (std::uint64_t i = 0; i < 200000; ++i) {
        wide.push_back(i % 97 == 5 ? ' ' : patternAt(i));
    }
    lines.push_back(wide);
    for (const char* line : {"frame", "SCALE 0.5", "1 2 3 4", "5 6 7 8", "9 9 9 9", ""}) {
        lines.emplace_back(line);
    }
    for (int i = 0; i < 3000; ++i) {
        lines.push_back(std::string(static_cast<std::size_t>(i * 37 % 250),
                                    patternAt(static_cast<std::uint64_t>(i))));
    }
    std::string huge(5, ' ');
    for (std::uint64_t i = 0; i < 3u << 20; ++i) {
        huge.push_back(patternAt(i));
    }
    huge.append(1000, ' ');
    lines.push_back(huge);
    lines.emplace_back("  end  ");

    ConsoleModel model(25);
    for (const std::string& line : lines) {
        const std::size_t first = line.find_first_not_of(' ');
        const std::string_view trimmed =
            first == std::string::npos
                ? std::string_view()
                : std::string_view(line).substr(first, line.find_last_not_of(' ') - first + 1);
        if (!trimmed.empty() || &line == &lines[7]) {
            model.print(trimmed, true);
        }
    }
    model.print("Sorting... ", false);

    ASSERT_EQ(load(lines), 3);
    for (int r = 1; r <= 25; ++r) {
        ASSERT_EQ(screen.rowText(r), model.row(r)) << "row " << r;
    }
    EXPECT_EQ(screen.cursorRow(), model.cursorRow());
    EXPECT_EQ(screen.cursorColumn(), model.cursorColumn());
}

TEST_F(ChartFile, FiftyMegabyteHeadingLoadsWithBoundedMemory) {
    // A heading line of 50 MB whose only "2000" is at its very end, ahead of
    // a chart of two stars.
    constexpr std::uint64_t kLength = 50u << 20;
    const fs::path path = dir / "WIDE.CHT";
    writeLong(path, [&](std::ofstream& out) {
        // Whole periods of the pattern, then the rest of one.
        std::string piece;
        for (std::uint64_t i = 0; i < 23 * 4096; ++i) {
            piece.push_back(patternAt(i));
        }
        for (std::uint64_t done = 0; done < kLength; done += piece.size()) {
            out.write(piece.data(), static_cast<std::streamsize>(
                                        std::min<std::uint64_t>(piece.size(), kLength - done)));
        }
        out << " 2000\r\nframe\r\n\r\n1 1 5 1\r\n9 9 6 2\r\n";
    });
    ASSERT_EQ(loadFile(path.string()), 2);
    EXPECT_LT(peakResidentMegabytes(), 100);

    ConsoleModel model(25);
    model.putPattern(kLength);
    model.print(" 2000", true);
    model.print("frame", true);
    model.print("Sorting... ", false);
    for (int r = 1; r <= 25; ++r) {
        ASSERT_EQ(screen.rowText(r), model.row(r)) << "row " << r;
    }
    // The heading passes the epoch test; what is kept of it prints the same
    // rows and is as wide as the whole for every 16-bit width.
    EXPECT_EQ(s.epochLine.substr(0, 46),
              std::string("ABCDEFGHIJKLMNOPQRSTUVWABCDEFGHIJKLMNOPQRSTUVW"));
    EXPECT_EQ(s.epochLine.substr(s.epochLine.size() - 5), " 2000");
    EXPECT_GE(s.epochLine.size(), 4096u);
    EXPECT_EQ(s.epochLine.size() % 80, (kLength + 5) % 80);
    EXPECT_EQ(s.frameLine, "frame");

    // The chart screen prints the three headings from its first row.
    display::HeadlessBackend chartBackend;
    display::Display chart(chartBackend);
    chart.setScreenMode(display::ScreenMode::Chart);
    chart.printText(s.epochLine, true);
    chart.printText(s.frameLine, true);
    chart.printText(s.frameNextLine, true);
    ConsoleModel chartModel(30);
    chartModel.putPattern(kLength);
    chartModel.print(" 2000", true);
    chartModel.print("frame", true);
    chartModel.print("", true);
    for (int r = 1; r <= 30; ++r) {
        ASSERT_EQ(chart.rowText(r), chartModel.row(r)) << "chart row " << r;
    }
}

TEST_F(ChartFile, TwoGigabyteSparseFileOfZerosLoadsWithBoundedMemory) {
    constexpr off_t kSize = off_t{2} << 30;
    const fs::path path = dir / "ZEROS.CHT";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);

    EXPECT_EQ(loadFile(path.string()), 0);
    EXPECT_LT(peakResidentMegabytes(), 100);
    EXPECT_EQ(backend.beeps().size(), 1u);
    // One line of 2^31 zero bytes: full rows of them, 48 on the last, then the
    // line end's scroll.
    const std::string zeros(80, '\0');
    for (int r = 1; r <= 23; ++r) {
        ASSERT_EQ(screen.rowText(r), zeros) << r;
    }
    EXPECT_EQ(screen.rowText(24), std::string(48, '\0') + std::string(32, ' '));
    EXPECT_EQ(screen.rowText(25), std::string(80, ' '));
    EXPECT_EQ(screen.cursorRow(), 25);
    EXPECT_EQ(screen.cursorColumn(), 1);
    fs::remove(path);
}

TEST_F(ChartFile, LinesLongerThanTheReaderKeepsAreJudgedWhole) {
    const std::string past(3u << 20, 'x');
    // A star line whose legend runs for megabytes, a trailing line whose
    // lettering marker stands past what is kept of it.
    ASSERT_EQ(load({"frame", "", "10 20 5 3 L" + past + " ", "30 40 6 " + past + " 4", "note",
                    past + "reletter=A="}),
              2);
    EXPECT_EQ(star(1).x, 10);
    EXPECT_EQ(star(1).code, 3);
    EXPECT_EQ(s.starLegend[1].substr(0, 4), "Lxxx");
    EXPECT_EQ(s.starLegend[1].size(), 4096u);
    EXPECT_EQ(star(2).x, 30);
    EXPECT_TRUE(s.fileHasLettering);
    EXPECT_EQ(s.displayMode, 4);
    // A line of spaces around three words is no star line, however long.
    ASSERT_EQ(load({"frame", "", "1 2 3 4",
                    std::string(3u << 20, ' ') + "a b c" + std::string(3u << 20, ' ')}),
              1);
    EXPECT_EQ(console(), (std::vector<std::string>{"frame", "a b c"}));
}

}  // namespace
