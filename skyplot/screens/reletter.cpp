#include "skyplot/screens/reletter.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/lettering_save.h"
#include "display/backend.h"
#include "skyplot/screens/chart_render.h"

namespace skyplot {

namespace {

// Comparison letters: the capitals without I, O and V.
constexpr std::string_view kComparisonAlphabet = "ABCDEFGHJKLMNPQRSTUWXYZ";

bool inDotWindow(const ScreenPoint& p) {
    return p.x > 10 && p.x < 370 && p.y > 50 && p.y < 460;
}

std::string& letterOf(SkyplotState& s, int star) {
    return s.starLetter.at(static_cast<std::size_t>(star));
}

// The colour of a star's circle while it is not selected: marked or not.
int circleColour(SkyplotState& s, int star) {
    return letterOf(s, star).empty() ? 2 : 11;
}

void drawStarCircle(SkyplotState& s, int star, int colour) {
    ScreenPoint p = starToScreen(s, star);
    s.screen.drawCircle(p.x, p.y, dotRadius(s, star), colour);
}

// The variable marker is an XOR sprite: putting it twice takes it off again.
void toggleVariableMarker(SkyplotState& s, int star) {
    ScreenPoint p = starToScreen(s, star);
    s.screen.putImage(p.x - 8, p.y - 8, s.cursorSprite, display::PutAction::Xor);
}

// Prints label and value at the given cell, then blanks up to and including
// column 80. A value too long for the row is cut at column 80 rather than
// wrapped onto the next row, which lies over the plot.
void printField(SkyplotState& s, int row, int column, const std::string& text) {
    std::size_t room = static_cast<std::size_t>(81 - column);
    std::string shown = text.substr(0, room);
    shown.append(room - shown.size(), ' ');
    s.screen.moveCursor(row, column);
    s.screen.printText(shown);
}

std::string comparisonLetter(int k) {
    char letter = kComparisonAlphabet[static_cast<std::size_t>((k - 1) % 23)];
    return std::string(static_cast<std::size_t>((k - 1) / 23 + 1), letter);
}

}  // namespace

void runReletterEditor(SkyplotState& s) {
    display::Display& d = s.screen;
    d.setTextColor(11);
    d.clearScreen();
    s.displayMode = 2;
    s.letteringAvailable = false;
    s.letteringChange = 2;
    s.visibleCount = 0;
    bool variableShown = false;
    if (s.visibleStars.size() < static_cast<std::size_t>(s.starCount) + 1) {
        s.visibleStars.resize(static_cast<std::size_t>(s.starCount) + 1, 0);
    }

    d.printText("re-lettering - scroll and select Comparison, Legend, None, or Var, C,L,N,V", true);
    d.printText("when finished press ENTER to retain the lettering or ESC to discard", true);
    d.drawLine(8, 48, 372, 462, 11, display::LineKind::Box);

    for (int i = 1; i <= s.starCount; ++i) {
        ScreenPoint p = starToScreen(s, i);
        if (!inDotWindow(p)) {
            letterOf(s, i).clear();
            continue;
        }
        if (effectiveMag(s, i) <= s.magLimit) {
            s.visibleCount = static_cast<std::int16_t>(s.visibleCount + 1);
            s.visibleStars[static_cast<std::size_t>(s.visibleCount)] = static_cast<std::int16_t>(i);
            d.drawCircle(p.x, p.y, dotRadius(s, i), circleColour(s, i));
        }
        if (i == s.variableStar) {
            toggleVariableMarker(s, i);
            variableShown = true;
        }
    }
    if (!variableShown) {
        s.variableStar = 0;
    }
    if (s.visibleCount == 0) {
        d.beep();
        if (!s.fileHasLettering) {
            s.letteringChange = 0;
        }
        return;
    }

    int j = 1;
    std::int16_t code = 0;
    while (code != display::key::Enter && code != display::key::Esc) {
        int star = s.visibleStars[static_cast<std::size_t>(j)];
        drawStarCircle(s, star, 15);
        d.setTextColor(7);
        printField(s, 8, 50, "mag= " + s.starMagText.at(static_cast<std::size_t>(star)));
        printField(s, 9, 50, "Legend= " + s.starLegend.at(static_cast<std::size_t>(star)));
        d.setTextColor(10);
        d.moveCursor(11, 50);
        const std::string& mark = letterOf(s, star);
        if (mark.empty()) {
            d.printText("      None");
        } else if (mark[0] == '*') {
            d.printText("    Legend");
        } else {
            d.printText("Comparison");
        }
        d.printText(" selected", true);

        code = display::keyCode(d.awaitKey(), true);
        if (code == display::key::Down || code == display::key::Right) {
            drawStarCircle(s, star, circleColour(s, star));
            j = j == s.visibleCount ? 1 : j + 1;
        } else if (code == display::key::Up || code == display::key::Left) {
            drawStarCircle(s, star, circleColour(s, star));
            j = j == 1 ? s.visibleCount : j - 1;
        } else if (code == 'C') {
            letterOf(s, star) = "C";
        } else if (code == 'L') {
            letterOf(s, star) = "*";
        } else if (code == 'N') {
            letterOf(s, star).clear();
        } else if (code == 'V') {
            if (variableShown) {
                toggleVariableMarker(s, s.variableStar);
            }
            s.variableStar = static_cast<std::int16_t>(star);
            toggleVariableMarker(s, star);
            variableShown = true;
        }
    }

    bool keep = code == display::key::Enter;
    int comparisons = 0;
    int legends = 0;
    for (int i = 1; i <= s.starCount; ++i) {
        std::string& letter = letterOf(s, i);
        if (!keep || letter.empty()) {
            letter.clear();
        } else if (letter[0] == '*') {
            ++legends;
            letter = "*" + std::to_string(legends);
        } else {
            ++comparisons;
            letter = comparisonLetter(comparisons);
        }
    }
    if (keep) {
        s.displayMode = 4;
        s.letteringAvailable = true;
        s.letteringChange = 1;
    } else if (!s.fileHasLettering) {
        s.letteringChange = 0;
    }
}

void runLetteringSave(SkyplotState& s) {
    display::Display& d = s.screen;
    d.drawLine(536, 256, 639, 479, 0, display::LineKind::FilledBox);
    d.beep();
    d.setTextColor(15);
    d.moveCursor(22, 60);
    d.printText(s.letteringChange == 2 ? "delete the filed" : "save the new", true);
    d.moveCursor(23, 60);
    d.printText("lettering?... Y/N", true);

    char answer = 0;
    while (answer != 'Y' && answer != 'N') {
        char c = d.waitKey();
        if (c == '\0') {
            // An extended key: its scan code is no answer, whatever letter it matches.
            d.waitKey();
            continue;
        }
        answer = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (answer == 'N') {
        return;
    }

    // A long save keeps the window answering: between the pieces of the chart
    // the host's events are fetched (at most every 10 ms), and a close request
    // gives the save up, which leaves the chart as it was, and then ends the
    // program as a close does everywhere else.
    chart::LetteringFileOps ops = s.letteringOps;
    bool closed = false;
    bool looked = false;
    std::uint64_t lookedAtMs = 0;
    ops.carryOn = [&] {
        const std::uint64_t now = d.ticksMs();
        if (looked && now - lookedAtMs < 10) {
            return true;
        }
        looked = true;
        lookedAtMs = now;
        try {
            d.sleepMs(0);
        } catch (const display::QuitRequested&) {
            closed = true;
            return false;
        }
        return true;
    };
    chart::LetteringSaveResult result =
        chart::writeLettering(s.chartFileName(), buildLetteringLine(s), s.letteringChange, ops);
    if (closed) {
        throw display::QuitRequested();
    }
    if (result.saved) {
        return;
    }
    // The picker clears the screen next, so the failure waits for a key.
    d.setTextColor(15);
    d.moveCursor(25, 60);
    d.printText("lettering not saved:");
    d.moveCursor(26, 60);
    d.printText(result.reason.substr(0, 21));
    d.moveCursor(27, 60);
    d.printText("hit a key");
    d.beep();
    d.awaitKey();
}

}  // namespace skyplot
