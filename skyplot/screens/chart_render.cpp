#include "skyplot/screens/chart_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "base/numbers.h"
#include "chart/tick_marks.h"
#include "skyplot/screens/dot_masks.h"
#include "skyplot/screens/glyph_font.h"

namespace skyplot {

namespace {

// The plot frame and the label window.
constexpr int kFrameLeft = 8;
constexpr int kFrameTop = 48;
constexpr int kFrameRight = 372;
constexpr int kFrameBottom = 462;
constexpr int kLabelTopMin = 50;
constexpr int kLabelTopMax = 456;
// The lettering list beside the plot.
constexpr int kListX = 382;
constexpr int kListTop = 50;
constexpr int kListRowStep = 9;
constexpr int kListBottom = 470;
constexpr int kListRightEdge = 632;
constexpr int kGlyphAdvance = 8;

constexpr int kForeground = 15;

using chart::effectiveMagOf;
using chart::radiusOf;
using chart::scaledOffset;

const StarRecord& star(const SkyplotState& s, int index) {
    return s.stars[static_cast<std::size_t>(index)];
}

// plotRight is a 16-bit value: a width past its range is held at the largest
// one. It is not held to the screen's width: a long label or heading widens
// the picture beyond the screen, and each output decides how much of it to
// take (the small print sends the columns past the screen blank).
constexpr int kPlotRightMax = std::numeric_limits<std::int16_t>::max();

// Widens plotRight to x.
void widenPlotRight(SkyplotState& s, int x) {
    const int right = std::min(x, kPlotRightMax);
    if (right > s.plotRight) {
        s.plotRight = static_cast<std::int16_t>(right);
    }
}

void drawHeadings(SkyplotState& s) {
    display::Display& d = s.screen;
    d.setTextColor(kForeground);
    d.clearScreen();
    d.printText(s.epochLine, true);
    d.printText(s.frameLine, true);
    d.printText(s.frameNextLine, true);
    const long long epochWidth = 8LL * static_cast<long long>(s.epochLine.size());
    s.plotRight = static_cast<std::int16_t>(std::clamp<long long>(epochWidth, 380, kPlotRightMax));
    d.drawLine(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom, kForeground,
               display::LineKind::Box);
}

// Tick marks up the left side and along the bottom from the bottom-left
// corner, at the offsets of the tick rule.
void drawTicks(SkyplotState& s) {
    display::Display& d = s.screen;
    chart::forEachTickOffset(s.chartScale, s.viewScale, [&d](int offset) {
        d.drawLine(kFrameLeft, kFrameBottom - offset, kFrameLeft + 4, kFrameBottom - offset,
                   kForeground);
        if (kFrameLeft + offset < 370) {
            d.drawLine(kFrameLeft + offset, kFrameBottom, kFrameLeft + offset, kFrameBottom - 4,
                       kForeground);
        }
    });
}

void drawDot(SkyplotState& s, const DotStamper& dots, ScreenPoint p, int r) {
    display::Display& d = s.screen;
    // During the dot pass the screen holds only colours 0, 1, 14 and 15 (the
    // headings, frame, ticks, dots and the variable's marker), never the
    // colour 2 of the ring, so a filled dot's pixels depend on its radius alone
    // and its tabled row spans give exactly what the circles and fills give.
    if (s.dotFill && dots.draw(p.x, p.y, r)) {
        return;
    }
    if (s.dotFill) {
        // Clears a disc one pixel larger than the dot, which leaves a black ring
        // where the dot overlaps dots drawn before it.
        d.drawCircle(p.x, p.y, r + 1, 2);
        d.floodFill(p.x, p.y, 0, 2);
        d.drawCircle(p.x, p.y, r + 1, 0);
    }
    d.drawCircle(p.x, p.y, r, kForeground);
    if (s.dotFill) {
        d.floodFill(p.x, p.y, kForeground, kForeground);
    }
}

// Stamps each glyph of text only while x < kListRightEdge; x advances only for
// a stamped glyph.
int stampBounded(SkyplotState& s, std::string_view text, int x, int y) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (x < kListRightEdge) {
            x = stampPreparedText(s, text.substr(i, 1), x, y);
        }
    }
    return x;
}

void drawLabels(SkyplotState& s) {
    // The values the pass reads, copied once: stamping writes pixels through
    // a byte pointer, after which every field of the state would be read again.
    const int mode = s.displayMode;
    const std::int32_t centreX = s.viewCentreX;
    const std::int32_t centreY = s.viewCentreY;
    const float scale = s.viewScale;
    const std::int16_t flip = s.flipSign;
    const int magLimit = s.magLimit;
    const int magFaintest = s.magFaintest;
    const float radiusPerMag = s.radiusPerMag;
    const int count = s.starCount;
    // A text the table does not keep (see chart::KeptTexts) is not stamped.
    const auto kept = [count](const std::vector<std::string>& texts) {
        return texts.size() > static_cast<std::size_t>(count);
    };
    const bool magnitudes = (mode == 1 || mode == 3) && kept(s.starMagText);
    const bool legends = (mode == 2 || mode == 3) && kept(s.starLegend);
    const bool letters = mode == 4 && kept(s.starLetter);
    const TextStamper stamper(s);
    int right = s.plotRight;
    for (int i = 1; i <= count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const StarRecord st = s.stars[at];
        const int m = effectiveMagOf(st.mag, magFaintest);
        const int labelTop = roundPixel(scaledOffset(st.y, centreY, scale, flip) + 253.0f);
        if (!(labelTop > kLabelTopMin && labelTop < kLabelTopMax && m <= magLimit)) {
            continue;
        }
        const int r = radiusOf(m, magLimit, radiusPerMag);
        const float dx = scaledOffset(st.x, centreX, scale, flip);
        int labelX = roundPixel(dx + 190.0f + static_cast<float>(r) + 3.0f);
        if (!(labelX > kDotLeft && labelX < kDotRight)) {
            continue;
        }
        // The mode is tested first, so a pass reads only the texts it stamps.
        if (magnitudes && st.mag > 0) {
            labelX = stamper.stamp(s.starMagText[at], labelX, labelTop);
        }
        if (legends) {
            const std::string& legend = s.starLegend[at];
            if (!legend.empty() && st.mag > 0 && mode == 3) {
                labelX = stamper.stamp("=", labelX, labelTop);
            }
            if (!legend.empty()) {
                labelX = stamper.stamp(legend, labelX, labelTop);
            }
        }
        if (letters && !s.starLetter[at].empty()) {
            labelX = stamper.stamp(s.starLetter[at], labelX, labelTop);
        }
        right = std::max(right, labelX);
    }
    widenPlotRight(s, right);
}

void drawLetteringList(SkyplotState& s) {
    const auto count = static_cast<std::size_t>(s.starCount);
    if (s.starLetter.size() <= count || s.starMagText.size() <= count ||
        s.starLegend.size() <= count) {
        return;  // a table without its texts (see chart::KeptTexts)
    }
    int y = kListTop;
    for (int i = 1; i <= s.starCount && y <= kListBottom; ++i) {
        const std::string& letter = s.starLetter[static_cast<std::size_t>(i)];
        if (letter.empty()) {
            continue;
        }
        int x = stampPreparedText(s, letter, kListX, y) + kGlyphAdvance;
        if (star(s, i).mag > 0) {
            x = stampBounded(s, s.starMagText[static_cast<std::size_t>(i)], x, y) + kGlyphAdvance;
        }
        const std::string& legend = s.starLegend[static_cast<std::size_t>(i)];
        if (!legend.empty()) {
            x = stampBounded(s, legend, x, y);
        }
        widenPlotRight(s, x);
        y += kListRowStep;
    }
}

}  // namespace

void computeRadiusPerMag(SkyplotState& s) {
    s.radiusPerMag = chart::radiusPerMagFor(s.magLimit, s.magBrightest);
}

ScreenPoint starToScreen(const SkyplotState& s, int index) {
    return chart::mapStar(s, index, s.flipSign);
}

int effectiveMag(const SkyplotState& s, int index) {
    return effectiveMagOf(star(s, index).mag, s.magFaintest);
}

int dotRadius(const SkyplotState& s, int index) {
    return chart::starRadius(s, index, s.radiusPerMag);
}

void makeCursorSprite(SkyplotState& s) {
    if (s.cursorSprite[0] != 0 || s.cursorSprite[1] != 0) {
        return;
    }
    display::Display& d = s.screen;
    d.drawLine(0, 0, 16, 16, 14);
    d.drawLine(0, 16, 16, 0, 14);
    d.getImage(0, 0, 16, 16, s.cursorSprite);
}

bool interruptsDrawing(const SkyplotState& s, std::string_view keystroke) {
    if (keystroke.size() == 2 && keystroke[0] == '\0') {
        // Up, Left, Right and Down by their scan codes.
        return std::string_view("HKMP").find(keystroke[1]) != std::string_view::npos;
    }
    if (keystroke.size() != 1) {
        return false;
    }
    const std::int16_t code = display::keyCode(keystroke, true);
    if (code == display::key::Tab || code == display::key::Esc) {
        return true;
    }
    if (code <= 0 ||
        std::string_view("ZXCNMLBRQFDI").find(static_cast<char>(code)) == std::string_view::npos) {
        return false;
    }
    // Keys whose command would be refused do not cut the drawing short.
    if (code == 'Z' && s.viewScale >= 0.06f) {
        return false;
    }
    if (code == 'X' && s.viewScale <= 0.003f) {
        return false;
    }
    if (code == 'C' && !s.letteringAvailable) {
        return false;
    }
    return true;
}

void drawChart(SkyplotState& s) {
    display::Display& d = s.screen;
    s.pendingKey.clear();
    drawHeadings(s);
    drawTicks(s);

    // The values the pass reads, copied once (drawing writes pixels through a
    // byte pointer, after which every field of the state would be read again);
    // the arithmetic is that of starToScreen, effectiveMag and dotRadius.
    const std::int32_t centreX = s.viewCentreX;
    const std::int32_t centreY = s.viewCentreY;
    const float scale = s.viewScale;
    const std::int16_t flip = s.flipSign;
    const int magLimit = s.magLimit;
    const int magFaintest = s.magFaintest;
    const float radiusPerMag = s.radiusPerMag;
    const int count = s.starCount;
    const int variable = s.variableStar;
    const DotStamper dots(d);
    int smallest = magLimit;
    int largest = 0;
    for (int i = 1; i <= count; ++i) {
        const StarRecord st = s.stars[static_cast<std::size_t>(i)];
        const ScreenPoint p{
            roundPixel(scaledOffset(st.x, centreX, scale, flip) +
                       static_cast<float>(chart::kViewCentreX)),
            roundPixel(scaledOffset(st.y, centreY, scale, flip) +
                       static_cast<float>(chart::kViewCentreY))};
        if (insideDotWindow(p)) {
            const int m = effectiveMagOf(st.mag, magFaintest);
            if (m <= magLimit) {
                smallest = std::min(smallest, m);
                largest = std::max(largest, m);
                drawDot(s, dots, p, radiusOf(m, magLimit, radiusPerMag));
            }
            if (i == variable) {
                d.putImage(p.x - 8, p.y - 8, s.cursorSprite, display::PutAction::Xor);
            }
        }
        // Polled once per star, inside the window or not, so a new command starts
        // its redraw at once; the poll also lets the window show the progress.
        if (s.drawingUninterrupted) {
            continue;
        }
        const std::string k = d.pollKey();
        if (!k.empty()) {
            s.outputRequest = 0;
            if (interruptsDrawing(s, k)) {
                s.pendingKey = k;
                return;
            }
        }
    }

    prepareGlyphs(s);
    if (s.displayMode >= 1 && s.displayMode <= 4) {
        drawLabels(s);
    }
    if (s.displayMode == 4) {
        drawLetteringList(s);
    }
    d.setTextColor(kForeground);
    if (largest > 0) {
        d.moveCursor(30, 1);
        d.printText("mags");
        d.printNumber(smallest);
        d.printText("to");
        d.printNumber(largest);
    }
    d.moveCursor(30, 24);
    d.printText(s.flipSign == 1 ? "S" : "N");
}

}  // namespace skyplot
