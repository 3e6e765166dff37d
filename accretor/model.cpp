#include "model.h"

#include <cmath>

#include "base/numbers.h"

namespace accretor {

namespace {

constexpr double kPiD = static_cast<double>(kPi);
// The single-precision 0.7: multiples of ten times it fall just short of a whole number.
constexpr double kSevenTenths = static_cast<double>(0.7f);

std::int16_t round16(double v) {
    return num::roundToInt16(v);
}

}  // namespace

void updateInclination(AccretorState& state) {
    const float angle = static_cast<float>(state.inclinationDeg * kPiD / 180.0);
    state.cosIncl = static_cast<float>(std::cos(static_cast<double>(angle)));
    state.sinIncl = static_cast<float>(std::sin(static_cast<double>(angle)));
}

void updateAspect(AccretorState& state) {
    state.aspectRatio = static_cast<float>(state.aspectSetting / 48.0);
}

void startModel(AccretorState& state) {
    // Cosines and sines come from the stored single angles, not from exact multiples of pi.
    for (int k = 0; k < 72; ++k) {
        const auto i = static_cast<std::size_t>(k);
        state.stepAngle[i] = static_cast<float>(k * kPiD / 36.0);
        const double angle = static_cast<double>(state.stepAngle[i]);
        state.stepCos[i] = static_cast<float>(std::cos(angle));
        state.stepSin[i] = static_cast<float>(std::sin(angle));
    }
    for (int k = 0; k <= 16; ++k) {
        const double offset = static_cast<double>(k - 8);
        state.loopProfile[static_cast<std::size_t>(k)] =
            static_cast<float>(std::sqrt(64.0 - offset * offset) / 14.0);
    }

    state.systemType = 0;
    state.massRatioTenths = 20;
    state.inclinationDeg = 45;
    updateInclination(state);
    state.orbitPhase = 0;
    state.spinPhase = 0;
    state.speedSetting = 11;
    state.aspectSetting = 35;
    updateAspect(state);
    state.showBaryLines = false;
    state.outburstCounter = 0;
    state.ringColour.fill(1);
    state.lobeColour = 9;
    computeSizes(state);
}

void computeSizes(AccretorState& state) {
    state.primaryOrbit = round16(2400.0 / (state.massRatioTenths + 10));
    state.secondaryOrbit = static_cast<std::int16_t>(kSeparation - state.primaryOrbit);
    state.discRadius = num::floorToInt16(state.secondaryOrbit * 0.75);
    state.secondaryRadius = num::floorToInt16(state.primaryOrbit * kSevenTenths);

    // The cone from L1 touches the sphere along a circle: h is the tangent's
    // length, beta the cone's half-angle.
    const double a = state.primaryOrbit;
    const double rs = state.secondaryRadius;
    const auto h = static_cast<float>(std::sqrt(a * a - rs * rs));
    const auto beta = static_cast<float>(std::atan(rs / static_cast<double>(h)));
    state.coneBaseOffset = round16(a - std::cos(static_cast<double>(beta)) * h);
    state.coneBaseRadius = static_cast<float>(std::sin(static_cast<double>(beta)) * h);
}

float polarAngle(float y, float x) {
    if (x == 0.0f) {
        const float sign = y > 0.0f ? 1.0f : (y < 0.0f ? -1.0f : 0.0f);
        return sign * kHalfPi;
    }
    double angle = std::atan(static_cast<double>(y) / static_cast<double>(x));
    if (x < 0.0f) {
        angle += kPiD;
    }
    return static_cast<float>(angle);
}

void updateGeometry(AccretorState& state) {
    const auto p = static_cast<std::size_t>(state.orbitPhase);
    const double c = state.stepCos[p];
    const double s = state.stepSin[p];
    const double ci = state.cosIncl;
    const double ar = state.aspectRatio;

    const std::int16_t x1 = round16(state.primaryOrbit * c);
    const std::int16_t y1 = round16(state.primaryOrbit * s * ci);
    const std::int16_t x2 = round16(state.secondaryOrbit * c);
    const std::int16_t y2 = round16(state.secondaryOrbit * s * ci);
    state.primaryOffset = {x1, y1};
    state.secondaryOffset = {x2, y2};
    state.secondaryAngle = polarAngle(static_cast<float>(y2), static_cast<float>(x2));

    const double sx = x1 + x2;
    const double sy = y1 + y2;
    state.projectedSeparation = static_cast<float>(std::sqrt(sx * sx + sy * sy));
    if (state.projectedSeparation > static_cast<float>(kSeparation)) {
        state.projectedSeparation = static_cast<float>(kSeparation);
    }
    // The separation is never 0 because the inclination stays below 90 degrees.
    const double sep = state.projectedSeparation;
    state.lineTilt = static_cast<float>(
        std::atan(std::sqrt(static_cast<double>(kSeparation * kSeparation) - sep * sep) / sep));
    state.sinTilt = static_cast<float>(std::sin(static_cast<double>(state.lineTilt)));
    state.apexDistance =
        static_cast<float>(std::cos(static_cast<double>(state.lineTilt)) * state.primaryOrbit);

    // The stream meets the disc rim 30 degrees beyond the direction of the secondary.
    const auto q = static_cast<std::size_t>((state.orbitPhase + 6) % 72);
    state.hotSpotOffset = {round16(state.discRadius * static_cast<double>(state.stepCos[q])),
                           round16(state.discRadius * static_cast<double>(state.stepSin[q]) * ci)};

    const int l1Distance = state.secondaryOrbit - state.primaryOrbit;
    state.l1Offset = {round16(l1Distance * c), round16(l1Distance * s * ci)};

    state.primaryPoint = {static_cast<std::int16_t>(kBaryX + x1), round16(y1 * ar + kBaryY)};
    state.hotSpotPoint = {static_cast<std::int16_t>(kBaryX - state.hotSpotOffset.x + x1),
                          round16((y1 - state.hotSpotOffset.y) * ar + kBaryY)};
}

std::int16_t stepOutburst(AccretorState& state) {
    std::int16_t& counter = state.outburstCounter;
    const std::int16_t lobeColour = counter == 0 ? 9 : 12;
    auto ring = [&state](int index) -> std::int16_t& {
        return state.ringColour[static_cast<std::size_t>(index)];
    };
    if (counter > 20) {
        // Inside-out rise (one ring per frame from the inner edge) and plateau.
        if (counter > outburstLength - 10) {
            ring(counter - outburstLength + 9) = 2;
        }
        --counter;
    } else if (counter > 0) {
        // Inside-out decline: one ring every second frame, inner ring first.
        if (counter % 2 != 0) {
            ring(counter / 2) = 1;
        }
        --counter;
    } else if (counter < -20) {
        // Outside-in rise (from the outer edge) and plateau.
        if (counter < 10 - outburstLength) {
            ring(outburstLength + counter) = 2;
        }
        ++counter;
    } else if (counter < 0) {
        // Outside-in decline: one ring every second frame, outer ring first.
        if (counter % 2 == 0) {
            ring((counter + 20) / 2) = 1;
        }
        ++counter;
    }
    return lobeColour;
}

void startInsideOut(AccretorState& state) {
    if (state.outburstCounter == 0) {
        state.outburstCounter = outburstLength;
    }
}

void startOutsideIn(AccretorState& state) {
    if (state.outburstCounter == 0) {
        state.outburstCounter = -outburstLength;
    }
}

void forceOutsideIn(AccretorState& state) {
    state.outburstCounter = -outburstLength;
}

void quiesce(AccretorState& state) {
    if (state.outburstCounter > 20) {
        state.outburstCounter = 20;
    } else if (state.outburstCounter < -20) {
        state.outburstCounter = -20;
    }
}

}  // namespace accretor
