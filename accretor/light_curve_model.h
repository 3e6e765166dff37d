// The brightness of the binary as seen at its inclination, from the geometry
// the demonstration draws: the white dwarf, the disc of ten rings (quiescent or
// bright, as the outburst cycle leaves them), the hot spot on the disc rim
// where the stream arrives, the secondary filling its Roche lobe (its inner face
// lit by the disc), and for the polars the accretion regions at the feet of the
// accreting field lines. Eclipses come from the secondary's Roche lobe, computed
// from the Roche potential at the mass ratio, passing in front of each source.
//
// Lengths are in units of the separation of the stars. Phase 0 is the
// secondary in front of the white dwarf (mid-eclipse); the phase grows as the
// demonstration's orbit phase does, 1/72 an orbit a frame. No display code.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model.h"

namespace accretor {

enum class LightSource { WhiteDwarf, Disc, HotSpot, Secondary, AccretionRegion };
constexpr int kLightSources = 5;

// The source's column name in a light-curve table ("white_dwarf", "disc", ...).
std::string_view lightSourceName(LightSource source);

// Magnitude of a total flux of 1: the light of a quiescent dwarf nova at mass
// ratio 2.0 seen face-on, near enough.
constexpr double kMagnitudeZeroPoint = 15.0;

// The system as the keys set it.
struct SystemSettings {
    int systemType = 0;          // 0 dwarf nova, 1 and 3 intermediate polars, 4 synchronous polar
    int massRatioTenths = 20;    // primary/secondary times 10, 5 to 50 as the keys allow
    double inclinationDeg = 45;  // the model takes any angle from 0 to 90
};

// What the outburst cycle leaves in one frame.
struct DiscState {
    std::array<std::int16_t, 10> ringColour{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // 1 dim, 2 bright
    std::int16_t outburstCounter = 0;
    bool operator==(const DiscState&) const = default;
};

DiscState discStateOf(const AccretorState& state);

// The flux of each source in the model's units (a total of 1 is magnitude 15.0).
struct Brightness {
    std::array<double, kLightSources> flux{};
    double of(LightSource source) const { return flux[static_cast<std::size_t>(source)]; }
    double total() const;
    double magnitude() const;
};

// The orbital phase of the frame the demonstration draws at orbitPhase.
double phaseOfOrbitStep(int orbitPhase);

class LightCurveModel {
  public:
    explicit LightCurveModel(const SystemSettings& settings);

    Brightness at(double phase, const DiscState& disc) const;
    // The light each source sends towards the observer at that phase, the
    // secondary hiding nothing (its own light as at()): what an eclipse takes
    // away is measured against it.
    Brightness unEclipsed(double phase, const DiscState& disc) const;

    // Sizes the model derives from the mass ratio and the settings.
    double l1Distance() const { return l1Distance_; }  // from the secondary's centre
    double discRadius() const { return discOuter_; }
    const SystemSettings& settings() const { return settings_; }

  private:
    struct SurfacePoint {
        double x, y, z;     // position from the secondary's centre; x towards the white dwarf
        double nx, ny, nz;  // outward normal
        double area;
        double lit;  // how much of the disc's light falls on it (0 on the far side)
    };
    struct DiscPoint {
        double x, y;    // from the white dwarf in the orbital plane
        double weight;  // quiescent light of the piece seen face-on
        int ring;
    };
    // The lobe's outline on the sky at one phase, as radius by position angle
    // around the projected centre of the secondary.
    struct Outline {
        static constexpr int kBins = 256;
        std::array<double, kBins> radius{};
        double cx = 0, cy = 0, depth = 0;
        double reach = 0;  // the largest radius
        bool covers(double sx, double sy, double pointDepth) const;
    };

    Outline outlineAt(double cosOrbit, double sinOrbit) const;
    Brightness light(double phase, const DiscState& disc, bool eclipses) const;

    SystemSettings settings_;
    double sinIncl_ = 0, cosIncl_ = 1;
    double primaryOrbit_ = 0, secondaryOrbit_ = 0;  // distances from the barycentre
    double l1Distance_ = 0;
    double discOuter_ = 0, discInner_ = 0;
    double poleTilt_ = 0;  // of an accretion region from its pole
    double faceOnSecondary_ = 1;
    double quiescentInnerLight_ = 1;
    std::vector<SurfacePoint> lobe_;
    std::vector<DiscPoint> disc_;
};

// One point of a light curve: the phase and the flux of each source.
struct LightCurvePoint {
    double phase = 0;
    Brightness brightness;
};

// How an outburst is started before the first frame, as the O and I keys do.
enum class OutburstStart { None, OutsideIn, InsideOut };

constexpr int kLightCurvePointsPerOrbit = 288;  // four to a frame
constexpr int kFramesPerOrbit = 72;

// The disc state of each of the first `frames` frames the demonstration draws
// with no key pressed after the start (the outburst that starts by itself after
// the idle frames included).
std::vector<DiscState> frameDiscStates(OutburstStart start, int frames);

// The light curve of the demonstration at these settings with no key pressed,
// frame by frame (the outburst cycle and the outburst that starts by itself
// after the idle frames included), from phase -0.5 over `orbits` orbits, the
// last point closing the last orbit. The first frame is at phase -0.5.
std::vector<LightCurvePoint> lightCurve(const SystemSettings& settings, int orbits,
                                        OutburstStart start);

// One orbit at a fixed disc state, from phase -0.5 to 0.5, `points` + 1 points.
std::vector<LightCurvePoint> orbitCurve(const LightCurveModel& model, const DiscState& disc,
                                        int points);

}  // namespace accretor
