#include "demo_screen.h"

#include <array>
#include <string>

#include "animation.h"

namespace accretor {

namespace {

using display::LineKind;

struct PaletteEntry {
    int attribute = 0;
    int egaColour = 0;
};

// Attributes 0 (background) and 7 (white dwarf) keep their default colours.
constexpr std::array<PaletteEntry, 10> kPalette = {{
    {1, 1},    // disc rings, quiescent
    {2, 15},   // disc rings, bright
    {3, 15},   // accreting field lines
    {8, 44},   // gas stream
    {9, 4},    // lobe, quiescent
    {11, 10},  // separator bar, extra field lines, barycentre cross
    {12, 36},  // lobe during an outburst
    {13, 63},  // hot spot
    {14, 4},   // secondary star
    {15, 63},  // panel text and arrows
}};

// Panel rows 1 to 20, each ended by a line end.
constexpr std::array<const char*, 20> kPanelRows = {
    "",
    "*  Cataclysmic  *",
    "*   Variables   *",
    "*   Schematic   *",
    "* Demonstration *",
    "",
    "",  // the system name goes here
    "",
    " keys...",
    "Out-in, In-out",
    "Quiescent, Hold",
    "Barycenter&lines",
    "DNe, Polar, 1, 2",
    "",
    "   mass ratio",
    "primary/secondary",
    "     to 1",
    "  inclination",
    "    degrees",
    "",
};

struct Segment {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The arrows beside the mass ratio (left, right) and inclination (down, up), in screen pixels.
constexpr std::array<Segment, 12> kArrows = {{
    {4, 203, 16, 203},
    {4, 203, 10, 199},
    {4, 203, 10, 207},  // Left
    {108, 203, 120, 203},
    {120, 203, 114, 199},
    {120, 203, 114, 207},  // Right
    {6, 241, 6, 251},
    {6, 251, 1, 246},
    {6, 251, 11, 246},  // Down
    {114, 241, 114, 251},
    {114, 241, 109, 246},
    {114, 241, 119, 246},  // Up
}};

void printSystemName(display::Display& screen, int systemType) {
    // Every name is 17 characters, so each covers the one before.
    switch (systemType) {
        case 0:
            screen.printText("Dwarf Novae      ", true);
            break;
        case 4:
            screen.printText("Synchronous Polar", true);
            break;
        default:
            screen.printText("Intermediate");
            screen.printNumber(systemType == 1 ? 1 : 2);
            screen.printText("  ", true);
            break;
    }
}

void changeInclination(AccretorState& state, int delta) {
    state.inclinationDeg = static_cast<std::int16_t>(state.inclinationDeg + delta);
    updateInclination(state);
}

void changeMassRatio(AccretorState& state, int delta) {
    state.massRatioTenths = static_cast<std::int16_t>(state.massRatioTenths + delta);
    computeSizes(state);
}

void changeAspect(AccretorState& state, int delta) {
    state.aspectSetting = static_cast<std::int16_t>(state.aspectSetting + delta);
    updateAspect(state);
}

void actOnKey(AccretorState& state, std::int16_t code) {
    switch (code) {
        case 'D':
        case '0':
            state.systemType = 0;
            break;
        case 'P':
        case '3':
            state.systemType = 4;
            break;
        case '1':
            state.systemType = 1;
            break;
        case '2':
            state.systemType = 3;
            break;
        case display::key::Up:
            if (state.inclinationDeg < 85) {
                changeInclination(state, 5);
            }
            break;
        case display::key::Down:
            if (state.inclinationDeg > 0) {
                changeInclination(state, -5);
            }
            break;
        case display::key::Left:
            if (state.massRatioTenths > 5) {
                changeMassRatio(state, -1);
            }
            break;
        case display::key::Right:
            if (state.massRatioTenths < 50) {
                changeMassRatio(state, 1);
            }
            break;
        case 'B':
            state.showBaryLines = !state.showBaryLines;
            break;
        case 'F':
            if (state.speedSetting > 0) {
                --state.speedSetting;
            }
            break;
        case 'S':
            if (state.speedSetting < 18) {
                ++state.speedSetting;
            }
            break;
        case 'I':
            startInsideOut(state);
            break;
        case 'O':
            startOutsideIn(state);
            break;
        case 'Q':
            quiesce(state);
            break;
        case 'J':
            if (state.aspectSetting > 30) {
                changeAspect(state, -1);
            }
            break;
        case 'K':
            if (state.aspectSetting < 40) {
                changeAspect(state, 1);
            }
            break;
        default:
            // E ends the frame cycle; any other code does nothing.
            break;
    }
}

}  // namespace

void startDemoScreen(display::Display& screen, AccretorState& state) {
    screen.setScreenMode(display::ScreenMode::Demo);
    for (const PaletteEntry& entry : kPalette) {
        screen.setPalette(entry.attribute, entry.egaColour);
    }
    screen.setTextColor(15);
    screen.moveCursor(1, 1);
    for (const char* row : kPanelRows) {
        screen.printText(row, true);
    }
    screen.printText("Fast+Slow");
    screen.printNumber(state.speedSetting);
    screen.printText("", true);
    screen.printText("J+K = adj screen", true);
    screen.printText("aspect ratio");
    screen.printNumber(state.aspectSetting - 35);
    screen.printText("", true);
    screen.printText(" ...E to exit");

    for (const Segment& s : kArrows) {
        screen.drawLine(s.x1, s.y1, s.x2, s.y2, -1);
    }
    screen.drawLine(138, 0, 140, 349, 11, LineKind::FilledBox);
    screen.setViewport(140, 0, 639, 349);
    screen.copyPage(0, 1);
    state.activePage = 0;
    state.shownPage = 1;
    state.idleFrames = 0;
}

void updatePanel(display::Display& screen, const AccretorState& state) {
    screen.moveCursor(7, 1);
    printSystemName(screen, state.systemType);
    screen.moveCursor(17, 1);
    screen.printFormatted("##.# to 1", static_cast<double>(state.massRatioTenths / 10.0f));
    screen.moveCursor(19, 1);
    screen.printNumber(state.inclinationDeg);
    screen.printText("", true);
    screen.moveCursor(21, 10);
    screen.printNumber(state.speedSetting);
    // One column right of where start-up printed it.
    screen.moveCursor(23, 14);
    screen.printNumber(state.aspectSetting - 35);
}

std::int16_t handleKey(display::Display& screen, AccretorState& state) {
    std::string keystroke = screen.pollKey();
    if (keystroke.size() == 1 && (keystroke[0] == 'H' || keystroke[0] == 'h')) {
        // Hold: the previous frame stays on screen until the next keystroke,
        // which is then handled as usual.
        keystroke = screen.awaitKey();
    }
    if (keystroke.empty()) {
        ++state.idleFrames;
    } else {
        state.idleFrames = 0;
    }
    const std::int16_t code = display::keyCode(keystroke, true);
    actOnKey(state, code);
    if (state.idleFrames > kIdleLimit) {
        forceOutsideIn(state);
        state.idleFrames = 0;
    }
    return code;
}

void runAccretor(display::Display& screen, AccretorState& state) {
    startModel(state);
    startDemoScreen(screen, state);
    runDemo(screen, state);
    screen.setScreenMode(display::ScreenMode::Text);
}

}  // namespace accretor
