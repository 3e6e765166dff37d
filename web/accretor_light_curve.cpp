#include "accretor_light_curve.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "light_curve_model.h"
#include "light_curve_strip.h"

namespace accretor {

namespace {

constexpr int kPoints = 144;  // two to a frame

struct Shown {
    const AccretorState* state = nullptr;
    // What the curve was computed for.
    SystemSettings settings;
    DiscState disc;
    std::unique_ptr<LightCurveModel> model;
    std::vector<double> curve;  // magnitudes from phase -0.5 to 0.5
    double brightest = 0;  // the scale shown
    double faintest = 0;
    double quietBrightest = 0, quietFaintest = 0;
    double outburstBrightest = 0, outburstFaintest = 0;
    double phase = 0;
    double magnitude = 0;
    int revision = 0;
};

Shown& shown() {
    static Shown s;
    return s;
}

bool sameSettings(const SystemSettings& a, const SystemSettings& b) {
    return a.systemType == b.systemType && a.massRatioTenths == b.massRatioTenths &&
           a.inclinationDeg == b.inclinationDeg;
}

}  // namespace

void showLightCurveOf(const AccretorState& state) {
    shown().state = &state;
}

}  // namespace accretor

using accretor::shown;

extern "C" {

// Brings the curve up to the demonstration's state; returns a number that
// changes whenever the curve or its scale does (0 before the program runs).
EMSCRIPTEN_KEEPALIVE int accretor_light_curve_update() {
    auto& s = shown();
    if (s.state == nullptr) {
        return 0;
    }
    const accretor::AccretorState& state = *s.state;
    accretor::SystemSettings settings;
    settings.systemType = state.systemType;
    settings.massRatioTenths = state.massRatioTenths;
    settings.inclinationDeg = state.inclinationDeg;
    accretor::DiscState disc = accretor::drawnDiscState(state);
    // The light depends on the counter only through whether an outburst runs.
    disc.outburstCounter = disc.outburstCounter == 0 ? 0 : 1;
    const bool newSystem = !s.model || !accretor::sameSettings(settings, s.settings);
    if (newSystem) {
        s.settings = settings;
        s.model = std::make_unique<accretor::LightCurveModel>(settings);
        auto range = [&](const accretor::DiscState& d, double& brightest, double& faintest) {
            brightest = 1e9;
            faintest = -1e9;
            for (const auto& p : accretor::orbitCurve(*s.model, d, accretor::kPoints)) {
                brightest = std::min(brightest, p.brightness.magnitude());
                faintest = std::max(faintest, p.brightness.magnitude());
            }
        };
        accretor::DiscState bright;
        bright.ringColour.fill(2);
        bright.outburstCounter = 1;
        range(accretor::DiscState{}, s.quietBrightest, s.quietFaintest);
        range(bright, s.outburstBrightest, s.outburstFaintest);
    }
    if (newSystem || !(disc == s.disc) || s.curve.empty()) {
        s.disc = disc;
        s.curve.clear();
        for (const auto& p : accretor::orbitCurve(*s.model, disc, accretor::kPoints)) {
            s.curve.push_back(p.brightness.magnitude());
        }
        // The scale of the quiescent curve, widened to the brightest disc's
        // for the whole of an outburst: it changes as an outburst starts and ends.
        s.brightest = s.quietBrightest;
        s.faintest = s.quietFaintest;
        if (disc.outburstCounter != 0) {
            s.brightest = std::min(s.brightest, s.outburstBrightest);
            s.faintest = std::max(s.faintest, s.outburstFaintest);
        }
        ++s.revision;
    }
    s.phase = accretor::drawnPhase(state);
    s.magnitude = s.model->at(s.phase, disc).magnitude();
    return s.revision;
}

EMSCRIPTEN_KEEPALIVE int accretor_light_curve_points() {
    return accretor::kPoints;
}

// The magnitude at phase -0.5 + i / points, i = 0..points.
EMSCRIPTEN_KEEPALIVE double accretor_light_curve_value(int i) {
    const auto& curve = shown().curve;
    if (i < 0 || static_cast<std::size_t>(i) >= curve.size()) {
        return 0.0;
    }
    return curve[static_cast<std::size_t>(i)];
}

// The phase (-0.5 to 0.5) of the frame on the screen and its magnitude.
EMSCRIPTEN_KEEPALIVE double accretor_light_curve_phase() {
    return shown().phase;
}
EMSCRIPTEN_KEEPALIVE double accretor_light_curve_magnitude() {
    return shown().magnitude;
}

// The scale: the brightest and faintest magnitudes of the system in
// quiescence, and in an outburst while one runs.
EMSCRIPTEN_KEEPALIVE double accretor_light_curve_brightest() {
    return shown().brightest;
}
EMSCRIPTEN_KEEPALIVE double accretor_light_curve_faintest() {
    return shown().faintest;
}

// The settings the curve is for.
EMSCRIPTEN_KEEPALIVE int accretor_light_curve_system() {
    return shown().settings.systemType;
}
EMSCRIPTEN_KEEPALIVE int accretor_light_curve_mass_ratio_tenths() {
    return shown().settings.massRatioTenths;
}
EMSCRIPTEN_KEEPALIVE int accretor_light_curve_inclination() {
    return static_cast<int>(shown().settings.inclinationDeg);
}
EMSCRIPTEN_KEEPALIVE int accretor_light_curve_outburst() {
    return shown().disc.outburstCounter != 0 ? 1 : 0;
}

}  // extern "C"
