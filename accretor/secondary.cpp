#include "secondary.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"

namespace accretor {

namespace {

constexpr double kPiD = static_cast<double>(kPi);

// An offset (u, v) measured like the secondary's: away from the white dwarf,
// vertical offsets foreshortened by the screen aspect.
ScreenPoint offsetPoint(const AccretorState& state, double u, double v) {
    return {kBaryX - u, kBaryY - v * static_cast<double>(state.aspectRatio)};
}

// A point of the cone base, the circle where the cone touches the star.
struct BasePoint {
    std::int16_t pu = 0;  // offset from the base centre
    std::int16_t pv = 0;
    ScreenPoint screen;
};

BasePoint basePoint(const AccretorState& state, float theta, std::int16_t bu, std::int16_t bv) {
    // The base circle seen along the tilted line of centres is an ellipse with
    // the semi-axis sinTilt * radius along that line; rotate it into the line's direction.
    const double radius = state.coneBaseRadius;
    const auto ey = static_cast<float>(std::sin(static_cast<double>(theta)) * radius);
    const auto ex = static_cast<float>(std::cos(static_cast<double>(theta)) *
                                       static_cast<double>(state.sinTilt) * radius);
    const double ey2 = ey;
    const double ex2 = ex;
    const auto r = static_cast<float>(std::sqrt(ey2 * ey2 + ex2 * ex2));
    const float phi = polarAngle(ey, ex);
    const double angle =
        static_cast<double>(phi) + static_cast<double>(state.secondaryAngle) + kPiD;
    BasePoint point;
    point.pu = num::roundToInt16(std::cos(angle) * r);
    point.pv = num::roundToInt16(std::sin(angle) * r);
    point.screen = offsetPoint(state, bu + point.pu, point.pv + bv);
    return point;
}

void line(display::Display& screen, ScreenPoint a, ScreenPoint b, int colour) {
    screen.drawLine(a.x, a.y, b.x, b.y, colour);
}

// Widens the box to the pixel the display draws for p.
void include(display::Box& box, ScreenPoint p, bool first) {
    const int x = num::roundToInt32(p.x);
    const int y = num::roundToInt32(p.y);
    if (first) {
        box = {y, y, x, x};
        return;
    }
    box.widenTo(x, y);
}

LobeOutline lobeOutline(const AccretorState& state, SecondaryForm form) {
    const auto p = static_cast<std::size_t>(state.orbitPhase);
    const double x2 = state.secondaryOffset.x;
    const double y2 = state.secondaryOffset.y;

    // The centre of the cone base, towards L1.
    const std::int16_t bu =
        num::roundToInt16(x2 - state.coneBaseOffset * static_cast<double>(state.stepCos[p]));
    const std::int16_t bv =
        num::roundToInt16(y2 - state.coneBaseOffset * static_cast<double>(state.stepSin[p]) *
                                   static_cast<double>(state.cosIncl));

    float a0 = kHalfPi;
    float da = kEighthPi;
    // L1 shows beside the star only when it projects outside the star's disc.
    const bool apexVisible = state.secondaryRadius + 1 < state.apexDistance;
    if (apexVisible) {
        const double apex = state.apexDistance;
        const double rs = state.secondaryRadius;
        const auto t = static_cast<float>(std::sqrt(apex * apex - rs * rs));
        const auto alpha = static_cast<float>(std::atan(rs / static_cast<double>(t)));
        if (state.sinTilt != 0.0f) {
            // Where the apparent tangents from L1 touch the base ellipse.
            const double cosAlphaT = std::cos(static_cast<double>(alpha)) * t;
            const auto ex = static_cast<float>(
                (apex - cosAlphaT -
                 std::cos(static_cast<double>(state.lineTilt)) * state.coneBaseOffset) /
                static_cast<double>(state.sinTilt));
            const auto ey = static_cast<float>(cosAlphaT);
            a0 = polarAngle(ey, ex);
        }
        da = form == SecondaryForm::Far ? static_cast<float>((kPiD - a0) / 8.0)
                                        : static_cast<float>(a0 / 8.0);
    }

    const double lx = state.l1Offset.x;
    const double ly = state.l1Offset.y;
    LobeOutline outline;
    outline.l1 = offsetPoint(state, lx, ly);
    outline.apexLines = apexVisible;

    if (form == SecondaryForm::Far) {
        // The arc on the side of the base away from L1, closed by the two apex
        // lines; with the apex hidden, the whole base ellipse.
        for (int k = 0; k <= 16; ++k) {
            const auto theta = static_cast<float>(a0 + static_cast<double>(k) * da);
            outline.arc[static_cast<std::size_t>(k)] = basePoint(state, theta, bu, bv).screen;
        }
        outline.seed = offsetPoint(state, num::roundToInt16((lx + bu) / 2.0),
                                   num::roundToInt16((ly + bv) / 2.0));
        outline.drawn = true;
    } else if (apexVisible) {
        // Near form: the cone alone, on the side of the base facing L1.
        for (int k = 0; k <= 16; ++k) {
            const auto theta = static_cast<float>(a0 - static_cast<double>(k) * da);
            const BasePoint point = basePoint(state, theta, bu, bv);
            outline.arc[static_cast<std::size_t>(k)] = point.screen;
            if (k == 8) {
                // Half-way between L1 and the middle of the arc.
                outline.seed = offsetPoint(state, num::roundToInt16((bu + lx + point.pu) / 2.0),
                                           num::roundToInt16((bv + ly + point.pv) / 2.0));
            }
        }
        outline.drawn = true;
    }

    // A line never leaves the box of its two ends.
    for (std::size_t k = 0; k < outline.arc.size(); ++k) {
        include(outline.box, outline.arc[k], k == 0);
    }
    if (outline.apexLines) {
        include(outline.box, outline.l1, false);
    }
    return outline;
}

}  // namespace

void drawStar(display::Display& screen, const AccretorState& state) {
    const ScreenPoint centre = offsetPoint(state, state.secondaryOffset.x, state.secondaryOffset.y);
    const EllipseShape star{static_cast<double>(state.secondaryRadius),
                            static_cast<double>(state.aspectRatio), 14};
    state.starStamp.draw(screen, star, centre.x, centre.y);
}

LobeOutline drawLobe(display::Display& screen, const AccretorState& state, SecondaryForm form) {
    LobeOutline outline = lobeOutline(state, form);
    if (!outline.drawn) {
        return outline;
    }
    const int colour = state.lobeColour;
    for (std::size_t k = 0; k < outline.arc.size(); ++k) {
        if (outline.apexLines && (k == 0 || k == 16)) {
            line(screen, outline.l1, outline.arc[k], colour);
        }
        if (k > 0) {
            line(screen, outline.arc[k - 1], outline.arc[k], colour);
        }
    }
    // Where L1 lies just beyond the star's rim the outline shrinks to a sliver,
    // and the start point, rounded to a pixel, can fall just outside it. A fill
    // bounded only by the lobe colour would then run over the whole viewport;
    // confined to the outline's box it paints nothing there, and the lobe shows
    // as its outline alone, as when the start point falls on the outline.
    screen.floodFillWithin(outline.seed.x, outline.seed.y, colour, -1, outline.box);
    return outline;
}

void drawSecondary(display::Display& screen, const AccretorState& state, SecondaryForm form) {
    drawStar(screen, state);
    drawLobe(screen, state, form);
}

}  // namespace accretor
