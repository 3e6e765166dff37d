#include "skyplot/screens/picker.h"

#include <string_view>

#include "skyplot/screens/chart_load.h"
#include "skyplot/screens/chart_screen.h"

namespace skyplot {

namespace {

constexpr std::string_view kTitle = "LYRAN chart plotter by Tobrek";
constexpr std::string_view kCountText =
    "files... scroll and select with the TAB key, or ESC to end";
constexpr int kTitleColour = 14;     // yellow
constexpr int kCountColour = 11;     // light cyan
constexpr int kSelectedColour = 10;  // light green
constexpr int kEntryColour = 7;      // light grey
constexpr int kColumns = 80;

std::int16_t fileCount(const SkyplotState& s) {
    return static_cast<std::int16_t>(s.chartFiles.size());
}

// Waits for one whole keystroke: an extended key arrives as 0 and its scan
// code, and both are taken, so the scan code is not left behind to be read as
// a command letter by whatever reads the keyboard next.
void waitWholeKey(SkyplotState& s) {
    if (s.screen.waitKey() == '\0') {
        s.screen.waitKey();
    }
}

}  // namespace

void buildPickerScreen(SkyplotState& s) {
    display::Display& d = s.screen;
    d.setScreenMode(display::ScreenMode::Text);
    d.setTextColor(kTitleColour);
    d.clearScreen();
    d.printText(kTitle, true);
    d.setTextColor(kCountColour);
    d.printNumber(fileCount(s));
    d.printText(kCountText, true);
    d.setTextWindow(kPickerTopRow, kPickerBottomRow);
}

void drawPickerList(SkyplotState& s) {
    display::Display& d = s.screen;
    d.clearScreen();
    for (int row = kPickerTopRow; row <= kPickerLastListRow; ++row) {
        const int k = s.selectedChart + row - kPickerSelectedRow;
        if (k < 1 || k > fileCount(s)) {
            continue;
        }
        d.moveCursor(row, 1);
        d.setTextColor(row == kPickerSelectedRow ? kSelectedColour : kEntryColour);
        // A name longer than a row would wrap onto the next row and could scroll
        // the list window, so only its first 80 characters are shown.
        const std::string_view name = s.chartFiles[static_cast<std::size_t>(k - 1)];
        d.printText(name.substr(0, kColumns), true);
    }
}

PickerAction applyPickerKey(SkyplotState& s, std::int16_t keyCode) {
    const std::int16_t count = fileCount(s);
    s.exitLevel = 0;
    switch (keyCode) {
        case display::key::Esc:
            s.exitLevel = 2;
            return PickerAction::End;
        case display::key::Tab:
            return PickerAction::Load;
        case display::key::Home:
            s.selectedChart = 1;
            break;
        case display::key::End:
            s.selectedChart = count;
            break;
        case display::key::Up:
            if (s.selectedChart > 1) {
                --s.selectedChart;
            }
            break;
        case display::key::Down:
            if (s.selectedChart < count) {
                ++s.selectedChart;
            }
            break;
        case display::key::PgUp:
            // Moves a whole page or not at all: it does not stop at the first entry.
            if (s.selectedChart > 10) {
                s.selectedChart = static_cast<std::int16_t>(s.selectedChart - 10);
            }
            break;
        case display::key::PgDn:
            if (s.selectedChart < count - 10) {
                s.selectedChart = static_cast<std::int16_t>(s.selectedChart + 10);
            }
            break;
        default:
            break;
    }
    return PickerAction::Stay;
}

void loadSelectedChart(SkyplotState& s) {
    display::Display& d = s.screen;
    d.resetTextWindow();
    d.setTextColor(kEntryColour);
    d.clearScreen();
    const std::int16_t stars = loadChart(s, s.chartFileName());
    if (stars > 0) {
        // Continues the console line, right after "Sorting... " when it was printed.
        d.printText("hit a key", true);
        waitWholeKey(s);
        runChartScreen(s);
        return;
    }
    d.printText("", true);
    d.printText("Can't read data lines", true);
    d.beep();
    waitWholeKey(s);
}

void runPicker(SkyplotState& s) {
    while (true) {
        buildPickerScreen(s);
        PickerAction action = PickerAction::Stay;
        while (action == PickerAction::Stay) {
            drawPickerList(s);
            action = applyPickerKey(s, display::keyCode(s.screen.awaitKey()));
        }
        if (action == PickerAction::End) {
            return;
        }
        loadSelectedChart(s);
    }
}

}  // namespace skyplot
