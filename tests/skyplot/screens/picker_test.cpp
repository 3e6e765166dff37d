#include "skyplot/screens/picker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/headless.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> chartNames(int count) {
    std::vector<std::string> names;
    for (int k = 1; k <= count; ++k) {
        names.push_back("CHART" + std::to_string(k) + ".CHT");
    }
    return names;
}

class Picker : public ::testing::Test {
  protected:
    void show(int count, int selected) {
        s.chartFiles = chartNames(count);
        s.selectedChart = static_cast<std::int16_t>(selected);
        skyplot::buildPickerScreen(s);
        skyplot::drawPickerList(s);
    }
    std::string row(int r) const {
        const std::string text = screen.rowText(r);
        const std::size_t end = text.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : text.substr(0, end + 1);
    }

    display::HeadlessBackend backend;
    display::Display screen{backend};
    skyplot::SkyplotState s{screen};
};

TEST_F(Picker, ScreenShowsTitleCountAndListAroundTheSelection) {
    show(12, 3);
    EXPECT_EQ(screen.screenMode(), display::ScreenMode::Text);
    EXPECT_EQ(row(1), "LYRAN chart plotter by Tobrek");
    EXPECT_EQ(screen.cell(1, 1).colour, 14);
    EXPECT_EQ(row(2), " 12 files... scroll and select with the TAB key, or ESC to end");
    EXPECT_EQ(screen.cell(2, 1).colour, 11);
    EXPECT_EQ(screen.cell(2, 2).colour, 11);
    EXPECT_EQ(row(3), "");
    for (int r = 4; r <= 6; ++r) {
        EXPECT_EQ(row(r), "") << r;
    }
    for (int r = 7; r <= 14; ++r) {
        EXPECT_EQ(row(r), "CHART" + std::to_string(r - 6) + ".CHT") << r;
        EXPECT_EQ(screen.cell(r, 1).colour, r == 9 ? 10 : 7) << r;
    }
    EXPECT_EQ(row(15), "");
}

TEST_F(Picker, ListShowsFiveEachSideAndNeverWritesRowFifteen) {
    show(25, 13);
    for (int r = 4; r <= 14; ++r) {
        EXPECT_EQ(row(r), "CHART" + std::to_string(r + 4) + ".CHT") << r;
    }
    EXPECT_EQ(row(15), "");
    // A redraw after a move clears the window rows only.
    s.selectedChart = 25;
    skyplot::drawPickerList(s);
    EXPECT_EQ(row(1), "LYRAN chart plotter by Tobrek");
    EXPECT_EQ(row(9), "CHART25.CHT");
    EXPECT_EQ(row(10), "");
    EXPECT_EQ(row(4), "CHART20.CHT");
}

TEST_F(Picker, OverlongNameStaysOnItsRow) {
    s.chartFiles = {std::string(100, 'N') + ".CHT", "B.CHT"};
    s.selectedChart = 1;
    skyplot::buildPickerScreen(s);
    skyplot::drawPickerList(s);
    EXPECT_EQ(row(9), std::string(80, 'N'));
    EXPECT_EQ(row(10), "B.CHT");
    EXPECT_EQ(row(1), "LYRAN chart plotter by Tobrek");
}

TEST_F(Picker, KeyTable) {
    using display::key::Down;
    using display::key::End;
    using display::key::Home;
    using display::key::PgDn;
    using display::key::PgUp;
    using display::key::Up;
    struct Case {
        int count, from;
        std::int16_t key;
        int to;
    };
    const std::vector<Case> cases = {
        // One chart: every movement key leaves it selected.
        {1, 1, Home, 1},
        {1, 1, End, 1},
        {1, 1, Up, 1},
        {1, 1, Down, 1},
        {1, 1, PgUp, 1},
        {1, 1, PgDn, 1},
        // Single steps stop at both ends.
        {12, 5, Up, 4},
        {12, 5, Down, 6},
        {12, 12, Down, 12},
        {12, 1, Up, 1},
        {12, 7, Home, 1},
        {12, 7, End, 12},
        // Pages move ten or not at all.
        {11, 11, PgUp, 1},
        {11, 10, PgUp, 10},
        {25, 14, PgDn, 24},
        {25, 15, PgDn, 15},
        {25, 24, PgUp, 14},
        // Keys that are no command.
        {12, 5, 'a', 5},
        {12, 5, display::key::Left, 5},
        {12, 5, display::key::Enter, 5},
        {12, 5, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " from " + std::to_string(c.from) +
                     " key " + std::to_string(c.key));
        s.chartFiles = chartNames(c.count);
        s.selectedChart = static_cast<std::int16_t>(c.from);
        s.exitLevel = 1;
        EXPECT_EQ(skyplot::applyPickerKey(s, c.key), skyplot::PickerAction::Stay);
        EXPECT_EQ(s.selectedChart, c.to);
        EXPECT_EQ(s.exitLevel, 0);
    }
    s.selectedChart = 3;
    EXPECT_EQ(skyplot::applyPickerKey(s, display::key::Tab), skyplot::PickerAction::Load);
    EXPECT_EQ(s.exitLevel, 0);
    EXPECT_EQ(skyplot::applyPickerKey(s, display::key::Esc), skyplot::PickerAction::End);
    EXPECT_EQ(s.exitLevel, 2);
    EXPECT_EQ(s.selectedChart, 3);
}

// Scenarios over real chart files in a temporary current folder.
class PickerScenario : public Picker {
  protected:
    static void write(const std::string& name, const std::string& text) {
        std::ofstream out(name, std::ios::binary);
        out << text;
    }
    // Runs the picker; false when it waited for a key after the script.
    bool run(const std::string& script) {
        backend.type(script);
        try {
            skyplot::runPicker(s);
            return true;
        } catch (const display::ScriptEnded&) {
            return false;
        }
    }

    skyplot::testing::ScratchFolder scratch{"lyran-picker"};
    const fs::path& folder = scratch.path();
};

TEST_F(PickerScenario, ArrowKeysMoveTheHighlightAndEscEnds) {
    s.chartFiles = chartNames(12);
    EXPECT_TRUE(run("{Down}{Down}{End}{Up}{PgUp}{Home}{Down}{Down}{Esc}"));
    EXPECT_EQ(s.selectedChart, 3);
    EXPECT_EQ(s.exitLevel, 2);
    EXPECT_EQ(row(9), "CHART3.CHT");
    EXPECT_EQ(row(6), "");
}

TEST_F(PickerScenario, ChartWithoutStarLinesSaysSoAndComesBack) {
    // Frame and scale lines, then an empty line where the star lines should be.
    write("DRAFT.CHT", "V0095 Vul\r\nframe 10'\r\nSCALE 0.02\r\n\r\nto be measured\r\n");
    s.chartFiles = {"A.CHT", "DRAFT.CHT", "Z.CHT"};
    s.selectedChart = 2;

    EXPECT_FALSE(run("{Tab}"));
    int messageRow = 0;
    for (int r = 1; r <= 25; ++r) {
        if (row(r) == "Can't read data lines") {
            messageRow = r;
        }
    }
    ASSERT_GT(messageRow, 1);
    EXPECT_EQ(row(messageRow - 1), "");
    EXPECT_EQ(screen.cell(messageRow, 1).colour, 7);
    EXPECT_EQ(screen.cursorRow(), messageRow + 1);
    EXPECT_EQ(backend.beeps().size(), 1u);

    // A key brings the picker back in full, the same chart highlighted; an
    // extended key is taken whole, so its scan code is not read as a command.
    EXPECT_FALSE(run("{Left}"));
    EXPECT_EQ(screen.keysQueued(), 0u);
    EXPECT_EQ(row(1), "LYRAN chart plotter by Tobrek");
    EXPECT_EQ(row(2), " 3 files... scroll and select with the TAB key, or ESC to end");
    EXPECT_EQ(row(9), "DRAFT.CHT");
    EXPECT_EQ(screen.cell(9, 1).colour, 10);
    EXPECT_EQ(s.selectedChart, 2);
    EXPECT_EQ(s.chartFiles.size(), 3u);
}

const std::string kChart =
    "V0001 Tst  (UG)\r\nRA 00 00 00  Dec +00 00.0  (2000)\r\nframe 10'\r\nSCALE 0.02\r\n"
    "100 200 95 1 GSC 0001-0001\r\n900 700 120 0\r\n500 400 0 9 V0001 Tst\r\n";

TEST_F(PickerScenario, ChartWithStarsAsksForAKeyAfterTheLoad) {
    write("A.CHT", kChart);
    s.chartFiles = {"A.CHT"};
    s.selectedChart = 1;
    EXPECT_FALSE(run("{Tab}"));
    EXPECT_EQ(s.starCount, 3);
    int sortingRow = 0;
    for (int r = 1; r <= 25; ++r) {
        if (row(r).rfind("Sorting... ", 0) == 0) {
            sortingRow = r;
        }
    }
    ASSERT_GT(sortingRow, 0);
    EXPECT_EQ(row(sortingRow), "Sorting... hit a key");
    EXPECT_TRUE(backend.beeps().empty());
}

// An arrow key at "hit a key" is taken whole: its scan code (77 for Right, the
// letter M) must not reach the chart screen as the Mags command. Esc then leaves
// the chart, the picker comes back on the same chart, and Esc ends.
TEST_F(PickerScenario, ChartScreenReturnsToTheSamePickerEntry) {
    write("A.CHT", kChart);
    write("B.CHT", kChart);
    s.chartFiles = {"A.CHT", "B.CHT"};
    s.selectedChart = 2;
    ASSERT_TRUE(run("{Tab}{Right}{Esc}{Esc}"));
    EXPECT_EQ(s.displayMode, 2);
    EXPECT_EQ(s.exitLevel, 2);
    EXPECT_EQ(s.selectedChart, 2);
    EXPECT_EQ(screen.screenMode(), display::ScreenMode::Text);
    EXPECT_EQ(row(1), "LYRAN chart plotter by Tobrek");
    EXPECT_EQ(row(8), "A.CHT");
    EXPECT_EQ(row(9), "B.CHT");
    EXPECT_EQ(screen.cell(9, 1).colour, 10);
}

}  // namespace
