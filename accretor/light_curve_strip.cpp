#include "light_curve_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "display/console_font.h"

namespace accretor {

namespace {

// Colours of the demonstration's palette.
constexpr std::uint8_t kAxisColour = 7;    // grey
constexpr std::uint8_t kCurveColour = 15;  // white
constexpr std::uint8_t kMarkColour = 8;    // the stream's red

constexpr int kLeft = 44;
constexpr int kRightMargin = 10;
constexpr int kTop = 8;
constexpr int kBottom = kStripHeight - 24;
constexpr int kPointsPerOrbit = 160;

}  // namespace

DiscState drawnDiscState(const AccretorState& state) {
    DiscState disc = discStateOf(state);
    // The step of each frame moves the counter away from its start value, so
    // a counter at a start value was set after the frame was drawn, which
    // then showed a quiescent system.
    if (disc.outburstCounter == outburstLength || disc.outburstCounter == -outburstLength) {
        disc.outburstCounter = 0;
    }
    return disc;
}

double drawnPhase(const AccretorState& state) {
    const double phase = phaseOfOrbitStep((state.orbitPhase + 71) % 72);
    return phase >= 0.5 ? phase - 1.0 : phase;
}

LightCurveStrip::LightCurveStrip(const SystemSettings& settings, int width,
                                 const std::vector<DiscState>& discs)
    : model_(settings), width_(width) {
    // The scale covers the quiescent curve and, when an outburst comes, the
    // curve of the disc at its brightest.
    DiscState quiet;
    DiscState bright;
    bright.ringColour.fill(2);
    bright.outburstCounter = 100;
    bool outburst = false;
    for (const DiscState& d : discs) {
        outburst = outburst || d.outburstCounter != 0;
    }
    brightest_ = 1e9;
    faintest_ = -1e9;
    for (const DiscState* d : {&quiet, &bright}) {
        if (d == &bright && !outburst) {
            continue;
        }
        for (const LightCurvePoint& p : orbitCurve(model_, *d, kPointsPerOrbit)) {
            brightest_ = std::min(brightest_, p.brightness.magnitude());
            faintest_ = std::max(faintest_, p.brightness.magnitude());
        }
    }
    const double margin = std::max(0.05 * (faintest_ - brightest_), 0.05);
    brightest_ -= margin;
    faintest_ += margin;
    pixels_.assign(static_cast<std::size_t>(width_) * kStripHeight, 0);
}

int LightCurveStrip::xOf(double phase) const {
    const int right = width_ - kRightMargin;
    return kLeft + static_cast<int>(std::lround((phase + 0.5) * (right - kLeft)));
}

int LightCurveStrip::yOf(double magnitude) const {
    // Brighter upwards.
    const double t = (magnitude - brightest_) / (faintest_ - brightest_);
    return kTop + static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (kBottom - kTop)));
}

void LightCurveStrip::line(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    while (true) {
        if (x0 >= 0 && x0 < width_ && y0 >= 0 && y0 < kStripHeight) {
            background_[static_cast<std::size_t>(y0) * width_ + x0] = colour;
        }
        if (x0 == x1 && y0 == y1) {
            return;
        }
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void LightCurveStrip::text(int x, int y, const char* s, std::uint8_t colour) {
    for (; *s != '\0'; ++s, x += 8) {
        const std::uint8_t* glyph = display::kConsoleFont14[static_cast<unsigned char>(*s)];
        for (int r = 0; r < 14; ++r) {
            for (int c = 0; c < 8; ++c) {
                const int px = x + c;
                const int py = y + r;
                if ((glyph[r] & (0x80 >> c)) != 0 && px >= 0 && px < width_ && py >= 0 &&
                    py < kStripHeight) {
                    background_[static_cast<std::size_t>(py) * width_ + px] = colour;
                }
            }
        }
    }
}

void LightCurveStrip::drawCurve(const DiscState& disc) {
    background_.assign(static_cast<std::size_t>(width_) * kStripHeight, 0);
    const int right = width_ - kRightMargin;
    // The frame of the plot, mid-eclipse dotted, the scale's ends and the phases.
    line(kLeft, kTop, right, kTop, kAxisColour);
    line(kLeft, kBottom, right, kBottom, kAxisColour);
    line(kLeft, kTop, kLeft, kBottom, kAxisColour);
    line(right, kTop, right, kBottom, kAxisColour);
    for (int y = kTop; y <= kBottom; y += 4) {
        background_[static_cast<std::size_t>(y) * width_ + xOf(0.0)] = kAxisColour;
    }
    char label[16];
    std::snprintf(label, sizeof label, "%4.1f", brightest_);
    text(2, kTop - 2, label, kAxisColour);
    std::snprintf(label, sizeof label, "%4.1f", faintest_);
    text(2, kBottom - 12, label, kAxisColour);
    text(2, (kTop + kBottom) / 2 - 7, "mag", kAxisColour);
    text(xOf(-0.5) - 16, kBottom + 4, "-0.5", kAxisColour);
    text(xOf(0.0) - 4, kBottom + 4, "0", kAxisColour);
    text(xOf(0.5) - 24, kBottom + 4, "0.5", kAxisColour);
    text((kLeft + right) / 2 + 40, kBottom + 4, "phase", kAxisColour);

    curve_ = orbitCurve(model_, disc, kPointsPerOrbit);
    for (std::size_t i = 1; i < curve_.size(); ++i) {
        line(xOf(curve_[i - 1].phase), yOf(curve_[i - 1].brightness.magnitude()),
             xOf(curve_[i].phase), yOf(curve_[i].brightness.magnitude()), kCurveColour);
    }
}

const std::vector<std::uint8_t>& LightCurveStrip::draw(const DiscState& shown, double phase) {
    // The light depends on the counter only through whether an outburst runs.
    DiscState disc = shown;
    disc.outburstCounter = shown.outburstCounter == 0 ? 0 : 1;
    if (!cached_ || !(disc == cachedDisc_)) {
        drawCurve(disc);
        cachedDisc_ = disc;
        cached_ = true;
    }
    pixels_ = background_;
    // The frame's phase: a line across the plot and a dot on the curve.
    const int x = xOf(phase);
    for (int y = kTop + 1; y < kBottom; y += 2) {
        pixels_[static_cast<std::size_t>(y) * width_ + x] = kMarkColour;
    }
    const int y = yOf(model_.at(phase, disc).magnitude());
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (px >= 0 && px < width_ && py >= 0 && py < kStripHeight) {
                pixels_[static_cast<std::size_t>(py) * width_ + px] = kMarkColour;
            }
        }
    }
    return pixels_;
}

}  // namespace accretor
