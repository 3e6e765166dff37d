// The state of the cataclysmic-variable demonstration and everything computed
// from it: the angle tables, the sizes that follow from the mass ratio, the
// per-frame projected geometry and the outburst cycle of the disc.
//
// Non-integer values are held as single-precision floats, integers as 16-bit
// values; intermediate results are computed in double precision from the stored
// singles, and every float-to-integer conversion rounds half to even.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "disc.h"
#include "filled_ellipse.h"

namespace accretor {

// The single-precision value of 3.141593 (3.14159298), not the nearest single to pi.
constexpr float kPi = 3.141593f;
constexpr float kHalfPi = kPi / 2.0f;
constexpr float kEighthPi = kPi / 8.0f;

// Frames of one outburst, from its start back to quiescence.
constexpr std::int16_t outburstLength = 187;

// Idle frames after which an outside-in outburst starts by itself: once more
// than this many frames have passed without a keystroke.
constexpr int kIdleLimit = 407;

// The barycentre in viewport pixels, and the separation of the two stars.
constexpr int kBaryX = 250;
constexpr int kBaryY = 175;
constexpr int kSeparation = 240;

struct PixelPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// One field line as drawn in a frame, recorded so the picture can be inspected.
struct FieldLineRecord {
    int direction = 0;  // angle step d
    int length = 0;     // R
    int side = 0;       // +1 below the orbital plane, -1 above
    int colour = 0;
};

struct AccretorState {
    // ---- Tables, filled once at start-up ----
    std::array<float, 72> stepAngle{};
    std::array<float, 72> stepCos{};
    std::array<float, 72> stepSin{};
    std::array<float, 17> loopProfile{};

    // ---- Model state ----
    std::int16_t systemType = 0;  // 0 dwarf nova, 1 and 3 intermediate polars, 4 synchronous polar
    std::int16_t massRatioTenths = 20;
    std::int16_t inclinationDeg = 45;
    float cosIncl = 0.0f;
    float sinIncl = 0.0f;
    std::int16_t orbitPhase = 0;
    std::int16_t spinPhase = 0;
    std::int16_t speedSetting = 11;
    std::int16_t aspectSetting = 35;
    float aspectRatio = 0.0f;
    bool showBaryLines = false;
    std::int16_t outburstCounter = 0;
    std::array<std::int16_t, 10> ringColour{};  // ring 0 outermost, ring 9 innermost

    // ---- Sizes from the mass ratio (computeSizes) ----
    std::int16_t primaryOrbit = 0;
    std::int16_t secondaryOrbit = 0;
    std::int16_t discRadius = 0;
    std::int16_t secondaryRadius = 0;
    std::int16_t coneBaseOffset = 0;
    float coneBaseRadius = 0.0f;

    // ---- Per-frame geometry (updateGeometry) ----
    PixelPoint primaryOffset;    // (x1, y1)
    PixelPoint secondaryOffset;  // (x2, y2), measured away from the white dwarf
    float secondaryAngle = 0.0f;
    float projectedSeparation = 0.0f;
    float lineTilt = 0.0f;
    float sinTilt = 0.0f;
    float apexDistance = 0.0f;
    PixelPoint hotSpotOffset;  // (hx, hy)
    PixelPoint l1Offset;       // (lx, ly)
    PixelPoint primaryPoint;
    PixelPoint hotSpotPoint;
    // The frame's lobe colour, as stepOutburst returned it.
    std::int16_t lobeColour = 9;

    // ---- Screen and controls ----
    int activePage = 0;
    int shownPage = 1;
    int idleFrames = 0;

    // Field lines of the frame drawn last, in drawing order.
    std::vector<FieldLineRecord> fieldLineLog;

    // The disc's pixels for its current shape, painted without its fills.
    DiscStamp discStamp;
    // The pixels of the secondary star, the white dwarf and the hot spot for
    // their current shapes: kept pixels, so drawing with them leaves the
    // state as it was.
    mutable FilledEllipseStamp starStamp;
    mutable FilledEllipseStamp dwarfStamp;
    mutable FilledEllipseStamp hotSpotStamp;
};

// Fills the tables, sets the start values and computes the sizes.
void startModel(AccretorState& state);

// Recomputes cosIncl and sinIncl from inclinationDeg.
void updateInclination(AccretorState& state);
// Recomputes aspectRatio from aspectSetting.
void updateAspect(AccretorState& state);

// The six sizes from massRatioTenths.
void computeSizes(AccretorState& state);

// The angle of the vector (x, y) in radians, in -pi/2 .. 3pi/2; (0, 0) gives 0.
float polarAngle(float y, float x);

// The projected positions of the frame from orbitPhase, the sizes, cosIncl and aspectRatio.
void updateGeometry(AccretorState& state);

// Advances the outburst by one frame; returns the lobe colour of the frame (9 or 12).
std::int16_t stepOutburst(AccretorState& state);

// Outburst commands.
void startInsideOut(AccretorState& state);  // only from quiescence
void startOutsideIn(AccretorState& state);  // only from quiescence
void forceOutsideIn(AccretorState& state);  // whatever the counter
void quiesce(AccretorState& state);         // cut a rise or plateau short to the decline

}  // namespace accretor
