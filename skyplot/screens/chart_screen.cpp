#include "skyplot/screens/chart_screen.h"

#include <cstdint>
#include <string>

#include "skyplot/screens/chart_render.h"
#include "base/numbers.h"
#include "skyplot/screens/output_dialog.h"
#include "skyplot/screens/reletter.h"

namespace skyplot {

namespace {

constexpr int kPanelColumn = 68;
constexpr int kPanelColour = 10;
constexpr int kDialogColumn = 60;
constexpr int kDialogColour = 15;
constexpr std::int32_t kPanStep = 500;
constexpr float kZoomStep = 1.125f;
constexpr float kLargestZoomFrom = 0.06f;
constexpr float kSmallestZoomFrom = 0.003f;

// Moves a view centre by a pan step; saturates instead of wrapping when a user
// pans to the end of the 32-bit range.
void pan(std::int32_t& centre, std::int32_t steps, std::int16_t flipSign) {
    const long long moved =
        static_cast<long long>(centre) + static_cast<long long>(steps) * kPanStep * flipSign;
    centre = num::clampToInt32(moved);
}

void clearPanelArea(display::Display& d) {
    d.drawLine(536, 256, 639, 479, 0, display::LineKind::FilledBox);
}

}  // namespace

void printPanel(SkyplotState& s) {
    display::Display& d = s.screen;
    // Row by row from 17; "Comparisons" leaves its row empty while there is no
    // lettering to show.
    static constexpr const char* kEntries[] = {
        "No text",     "Mags",     "Legends",  "Both M+L",   "Re-letter",  "Comparisons",
        "Q mag limit", "Flip N/S", "Dot fill", "Zoom X=out", "Initialize", "Plot",
    };
    int row = 17;
    for (const char* entry : kEntries) {
        if (row != 22 || s.letteringAvailable) {
            d.moveCursor(row, kPanelColumn);
            d.printText(entry, true);
        }
        ++row;
    }
    d.moveCursor(29, kPanelColumn);
    d.printText(" or TAB/ESC");
}

void runMagLimitDialog(SkyplotState& s) {
    display::Display& d = s.screen;
    clearPanelArea(d);
    d.setTextColor(kDialogColour);
    d.moveCursor(22, kDialogColumn);
    d.printText("brightest");
    d.printNumber(s.magBrightest);
    d.moveCursor(23, kDialogColumn);
    d.printText("faintest");
    d.printNumber(s.magFaintest);
    d.moveCursor(24, kDialogColumn);
    d.printText("scroll, then Enter");
    // The bounds are taken in int, so magBrightest near 32767 cannot overflow.
    const int brightest = s.magBrightest;
    const int faintest = s.magFaintest;
    while (true) {
        d.moveCursor(25, kDialogColumn);
        d.printText("limit");
        d.printNumber(s.magLimit);
        d.printText("  ");
        const std::int16_t code = display::keyCode(d.awaitKey(), true);
        if (code == display::key::Enter) {
            return;
        }
        const int limit = s.magLimit;
        int change = 0;
        switch (code) {
            case display::key::Up:
                change = brightest + 50 < limit ? -1 : 0;
                break;
            case display::key::Down:
                change = limit < faintest ? 1 : 0;
                break;
            case display::key::Left:
                change = brightest + 59 < limit ? -10 : 0;
                break;
            case display::key::Right:
                change = limit < faintest - 9 ? 10 : 0;
                break;
            case display::key::CtrlLeft:
                change = brightest + 149 < limit ? -100 : 0;
                break;
            case display::key::CtrlRight:
                change = limit < faintest - 99 ? 100 : 0;
                break;
            default:
                break;
        }
        s.magLimit = num::clampToInt16(limit + change);
    }
}

bool actOnChartKey(SkyplotState& s, std::int16_t code) {
    switch (code) {
        case display::key::Tab:
        case display::key::Esc:
            s.exitLevel = 1;
            if (s.letteringChange > 0) {
                runLetteringSave(s);
            }
            return true;
        case 'N':
            s.displayMode = 0;
            return true;
        case 'M':
            s.displayMode = 1;
            return true;
        case 'L':
            s.displayMode = 2;
            return true;
        case 'B':
            s.displayMode = 3;
            return true;
        case 'C':
            if (!s.letteringAvailable) {
                return false;
            }
            s.displayMode = 4;
            return true;
        case 'R':
            s.displayMode = 9;
            return true;
        case 'D':
            s.dotFill = !s.dotFill;
            return true;
        case 'F':
            s.flipSign = static_cast<std::int16_t>(-s.flipSign);
            return true;
        case 'P':
            runOutputDialog(s);
            return true;
        case 'I':
            s.viewScale = s.homeScale;
            s.viewCentreX = s.homeCentreX;
            s.viewCentreY = s.homeCentreY;
            return true;
        case display::key::Down:
            pan(s.viewCentreY, 1, s.flipSign);
            return true;
        case display::key::Up:
            pan(s.viewCentreY, -1, s.flipSign);
            return true;
        case display::key::Right:
            pan(s.viewCentreX, 1, s.flipSign);
            return true;
        case display::key::Left:
            pan(s.viewCentreX, -1, s.flipSign);
            return true;
        case 'Z':
            if (!(s.viewScale < kLargestZoomFrom)) {
                return false;
            }
            s.viewScale = s.viewScale * kZoomStep;
            return true;
        case 'X':
            if (!(s.viewScale > kSmallestZoomFrom)) {
                return false;
            }
            s.viewScale = s.viewScale / kZoomStep;
            return true;
        case 'Q':
            runMagLimitDialog(s);
            return true;
        default:
            return false;
    }
}

void runChartScreen(SkyplotState& s) {
    display::Display& d = s.screen;
    d.setScreenMode(display::ScreenMode::Chart);
    d.setTextRows(30);
    s.outputRequest = 0;
    s.pendingKey.clear();
    makeCursorSprite(s);
    while (true) {
        computeRadiusPerMag(s);
        if (s.displayMode == 9) {
            runReletterEditor(s);
        }
        drawChart(s);
        d.setTextColor(kPanelColour);
        if (s.outputRequest != 0) {
            // The picture just drawn, without the panel, goes to the output.
            runOutput(s);
            s.outputRequest = 0;
        } else {
            if (s.pendingKey.empty()) {
                printPanel(s);
            }
            bool acted = false;
            while (!acted) {
                std::string k = s.pendingKey;
                if (k.empty()) {
                    if (s.onCommandWait) {
                        s.onCommandWait();
                    }
                    k = d.awaitKey();
                }
                s.pendingKey.clear();
                acted = actOnChartKey(s, display::keyCode(k, true));
            }
        }
        if (s.exitLevel == 1) {
            return;
        }
    }
}

}  // namespace skyplot
