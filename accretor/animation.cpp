#include "animation.h"

#include <cmath>
#include <utility>

#include "base/numbers.h"
#include "demo_screen.h"
#include "secondary.h"

namespace accretor {

namespace {

constexpr int kSynchronousPolar = 4;

// The curtains of a synchronous polar: the accreting main line points 30
// degrees beyond the secondary, where the stream arrives, with its extra lines
// at the following 5-degree steps; the other eleven directions every 30 degrees
// only with showBaryLines.
void drawPolarCurtain(display::Display& screen, AccretorState& state, int side) {
    const int length = state.discRadius;
    const int extraLines = state.outburstCounter == 0 ? 2 : 5;
    int colour = 3;
    for (int k = 0; k <= 66; k += 6) {
        const int d = (k + state.orbitPhase + 42) % 72;
        if (k == 0) {
            for (int m = 1; m <= extraLines; ++m) {
                drawFieldLine(screen, state, (d + m) % 72, length, side, colour);
            }
        }
        drawFieldLine(screen, state, d, length, side, colour);
        colour = 11;
        if (!state.showBaryLines) {
            break;
        }
    }
}

// The field lines of an intermediate polar on one side of the orbital plane:
// the accreting line with a neighbour on each side, and with showBaryLines the
// five further directions every 60 degrees. They turn with the white dwarf's spin.
void drawSpinLines(display::Display& screen, AccretorState& state, int length, int side,
                   int baseStep) {
    for (int k = 0; k <= 60; k += 12) {
        const int d = (k + state.spinPhase + baseStep) % 72;
        int colour = 11;
        if (k == 0) {
            colour = 3;
            drawFieldLine(screen, state, (d + 71) % 72, length, side, 3);
            drawFieldLine(screen, state, (d + 1) % 72, length, side, 3);
        }
        drawFieldLine(screen, state, d, length, side, colour);
        if (!state.showBaryLines) {
            break;
        }
    }
}

// The disc of ten rings, outermost first (disc.h).
void drawDisc(display::Display& screen, AccretorState& state) {
    DiscShape shape;
    shape.systemType = state.systemType;
    shape.discRadius = state.discRadius;
    shape.aspect = static_cast<double>(state.cosIncl) * static_cast<double>(state.aspectRatio);
    shape.ringColour = state.ringColour;
    state.discStamp.draw(screen, shape, state.primaryPoint.x, state.primaryPoint.y);
}

void drawAccretion(display::Display& screen, AccretorState& state) {
    const int type = state.systemType;
    if (type == kSynchronousPolar) {
        drawPolarCurtain(screen, state, +1);
        drawPolarCurtain(screen, state, -1);
        return;
    }
    const int px = state.primaryPoint.x;
    const int py = state.primaryPoint.y;
    int length = 0;
    if (type > 0) {
        length = num::roundToInt16(static_cast<double>((3 * type + 2) * state.discRadius) /
                                   (3 * type + 11));
        // The lower lines point away from the upper ones; the box keeps their
        // roots off the white dwarf.
        drawSpinLines(screen, state, length, +1, 36);
        screen.drawLine(px - 3, py - 3, px + 3, py + 3, 0, display::LineKind::FilledBox);
    }
    drawDisc(screen, state);
    if (type > 0) {
        drawSpinLines(screen, state, length, -1, 0);
    }
}

}  // namespace

double framePauseMs(int speedSetting) {
    return kPauseUnitMs * std::ldexp(1.0, speedSetting);
}

void drawFieldLine(display::Display& screen, AccretorState& state, int d, int R, int s,
                   int colour) {
    state.fieldLineLog.push_back({d, R, s, colour});
    const auto step = static_cast<std::size_t>(d);
    const double px = state.primaryPoint.x;
    const double py = state.primaryPoint.y;
    const double c = state.stepCos[step];
    const double sn = state.stepSin[step];
    const double ci = state.cosIncl;
    const double si = state.sinIncl;
    const double ar = state.aspectRatio;
    int previousX = 0;
    int previousY = 0;
    for (int k = 0; k <= 16; ++k) {
        const double height =
            static_cast<double>(state.loopProfile[static_cast<std::size_t>(k)]) * R * si * ar;
        const int x = num::roundToInt16(px + R * c * k / 16.0);
        const int y = num::roundToInt16(py + R * sn * k * ci * ar / 16.0 + s * height);
        if (k > 0) {
            screen.drawLine(previousX, previousY, x, y, colour);
        }
        previousX = x;
        previousY = y;
    }
}

void drawFrame(display::Display& screen, AccretorState& state) {
    state.fieldLineLog.clear();
    screen.clearScreen(1);
    if (state.orbitPhase < 36) {
        drawSecondary(screen, state, SecondaryForm::Far);
    }
    drawAccretion(screen, state);

    const double ar = state.aspectRatio;
    const double px = state.primaryPoint.x;
    const double py = state.primaryPoint.y;
    const double hx = state.hotSpotPoint.x;
    const double hy = state.hotSpotPoint.y;

    // The gas stream from L1.
    screen.drawLine(kBaryX - state.l1Offset.x, kBaryY - state.l1Offset.y * ar, hx, hy, 8);

    // The white dwarf.
    state.dwarfStamp.draw(screen, {3.0, ar, 7}, px, py);

    // The hot spot where the stream meets the disc rim.
    if (state.systemType < kSynchronousPolar) {
        state.hotSpotStamp.draw(
            screen, {3.0, (1.0 + static_cast<double>(state.cosIncl)) * ar / 2.0, 13}, hx, hy);
    }

    if (state.orbitPhase >= 36) {
        drawSecondary(screen, state, SecondaryForm::Near);
    }

    if (state.showBaryLines) {
        screen.drawLine(kBaryX, 155, kBaryX, 195, 11);
        screen.drawLine(226, kBaryY, 274, kBaryY, 11);
    }
}

void advancePhases(AccretorState& state) {
    state.orbitPhase = static_cast<std::int16_t>((state.orbitPhase + 1) % 72);
    state.spinPhase = static_cast<std::int16_t>((state.spinPhase + 4) % 72);
}

void beginFrame(display::Display& screen, AccretorState& state) {
    screen.setPages(state.activePage, state.shownPage);
    updateGeometry(state);
    state.lobeColour = stepOutburst(state);
}

void runDemo(display::Display& screen, AccretorState& state) {
    while (true) {
        beginFrame(screen, state);
        // The previous frame stays on screen during the pause; keystrokes queue up.
        screen.pauseBeforeFrame(framePauseMs(state.speedSetting));
        drawFrame(screen, state);
        advancePhases(state);
        updatePanel(screen, state);
        const std::int16_t key = handleKey(screen, state);
        std::swap(state.activePage, state.shownPage);
        if (key == 69) {
            return;
        }
        // Show the page just finished, every one of them: the cycle waits for the
        // window rather than drawing frames no one sees. The next frame draws
        // into the other page.
        screen.setPages(state.activePage, state.shownPage);
        screen.presentFrame();
    }
}

}  // namespace accretor
