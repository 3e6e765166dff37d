#include "light_curve_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numbers.h"

namespace accretor {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Sizes as the demonstration draws them: 240 pixels are the separation.
constexpr double kPixel = 1.0 / kSeparation;
constexpr double kWhiteDwarfRadius = 3.0 * kPixel;
constexpr double kHotSpotRadius = 3.0 * kPixel;

// Light of each source in the model's units, seen face-on and uneclipsed.
constexpr double kWhiteDwarfLight = 0.25;
constexpr double kDiscLight = 0.35;  // a quiescent dwarf-nova disc
constexpr double kHotSpotLight = 0.3;
constexpr double kHotSpotTop = 0.2;  // the part of the spot's light that the rim does not beam
// The spot's beam turned from the rim's outward normal the way the disc turns:
// its hump then peaks at phase 0.85, as the observed dwarf novae's do.
constexpr double kHotSpotBeamTurn = 24.0 * std::numbers::pi / 180.0;
constexpr double kSecondaryLight = 0.08;
constexpr double kIntermediatePoleLight = 0.12;  // each of the two accretion regions
constexpr double kPolarPoleLight = 0.5;
// A bright ring's surface is this many times brighter than a dim one's.
constexpr double kBrightRing = 40.0;
// How strongly the disc's light brightens the secondary's inner face.
constexpr double kIrradiation = 0.05;
// Linear limb darkening.
constexpr double kLimbDarkening = 0.6;

constexpr int kSynchronousPolar = 4;

double limbDarkened(double mu) {
    return 1.0 - kLimbDarkening * (1.0 - mu);
}

// The Roche potential in the frame turning with the binary, from the
// secondary's centre, x towards the white dwarf, separation and total mass 1.
struct Roche {
    double m1;  // the white dwarf's share of the mass
    double m2;

    double potential(double x, double y, double z) const {
        const double r2 = std::sqrt(x * x + y * y + z * z);
        const double dx = x - 1.0;
        const double r1 = std::sqrt(dx * dx + y * y + z * z);
        const double cx = x - m1;  // from the barycentre
        return -m2 / r2 - m1 / r1 - 0.5 * (cx * cx + y * y);
    }

    void gradient(double x, double y, double z, double& gx, double& gy, double& gz) const {
        const double r2 = std::sqrt(x * x + y * y + z * z);
        const double dx = x - 1.0;
        const double r1 = std::sqrt(dx * dx + y * y + z * z);
        const double a2 = m2 / (r2 * r2 * r2);
        const double a1 = m1 / (r1 * r1 * r1);
        gx = a2 * x + a1 * dx - (x - m1);
        gy = a2 * y + a1 * y - y;
        gz = a2 * z + a1 * z;
    }

    // The inner Lagrangian point's distance from the secondary's centre.
    double l1() const {
        double low = 1e-6;
        double high = 1.0 - 1e-6;
        for (int i = 0; i < 100; ++i) {
            const double x = 0.5 * (low + high);
            const double slope = m2 / (x * x) - m1 / ((1.0 - x) * (1.0 - x)) - (x - m1);
            (slope > 0.0 ? low : high) = x;
        }
        return 0.5 * (low + high);
    }
};

// The sky as the demonstration shows it: x to the right, y up, depth towards
// the observer, who looks at the orbital plane from the side of the near half
// (the demonstration's step 18) at the inclination.
struct Sky {
    double sinI;
    double cosI;
    double sx(double x) const { return x; }
    double sy(double y, double z) const { return -y * cosI + z * sinI; }
    double depth(double y, double z) const { return y * sinI + z * cosI; }
};

}  // namespace

std::string_view lightSourceName(LightSource source) {
    switch (source) {
        case LightSource::WhiteDwarf:
            return "white_dwarf";
        case LightSource::Disc:
            return "disc";
        case LightSource::HotSpot:
            return "hot_spot";
        case LightSource::Secondary:
            return "secondary";
        case LightSource::AccretionRegion:
            return "accretion_region";
    }
    return "";
}

DiscState discStateOf(const AccretorState& state) {
    DiscState disc;
    disc.ringColour = state.ringColour;
    disc.outburstCounter = state.outburstCounter;
    return disc;
}

double Brightness::total() const {
    double sum = 0.0;
    for (double f : flux) {
        sum += f;
    }
    return sum;
}

double Brightness::magnitude() const {
    return kMagnitudeZeroPoint - 2.5 * std::log10(std::max(total(), 1e-12));
}

double phaseOfOrbitStep(int orbitPhase) {
    // The secondary is nearest the observer at step 54, where the white dwarf
    // is on the far side.
    return static_cast<double>(((orbitPhase - 54) % 72 + 72) % 72) / 72.0;
}

bool LightCurveModel::Outline::covers(double sx, double sy, double pointDepth) const {
    if (pointDepth >= depth) {
        return false;
    }
    const double dx = sx - cx;
    const double dy = sy - cy;
    const double r2 = dx * dx + dy * dy;
    if (r2 >= reach * reach) {
        return false;
    }
    const double r = std::sqrt(r2);
    double angle = std::atan2(dy, dx) / kTwoPi;
    if (angle < 0.0) {
        angle += 1.0;
    }
    const double at = angle * kBins - 0.5;
    const double lower = std::floor(at);
    const double t = at - lower;
    const int i0 = (static_cast<int>(lower) + kBins) % kBins;
    const int i1 = (i0 + 1) % kBins;
    const double edge = radius[static_cast<std::size_t>(i0)] * (1.0 - t) +
                        radius[static_cast<std::size_t>(i1)] * t;
    return r < edge;
}

LightCurveModel::LightCurveModel(const SystemSettings& settings) : settings_(settings) {
    const double incl = settings.inclinationDeg * std::numbers::pi / 180.0;
    sinIncl_ = std::sin(incl);
    cosIncl_ = std::cos(incl);

    // The sizes the demonstration computes from the mass ratio.
    AccretorState sizes;
    startModel(sizes);
    sizes.massRatioTenths = static_cast<std::int16_t>(settings.massRatioTenths);
    computeSizes(sizes);
    const double q = settings.massRatioTenths / 10.0;  // primary / secondary
    primaryOrbit_ = 1.0 / (1.0 + q);
    secondaryOrbit_ = q / (1.0 + q);
    const Roche roche{q / (1.0 + q), 1.0 / (1.0 + q)};
    l1Distance_ = roche.l1();
    const double l1Potential = roche.potential(l1Distance_, 0.0, 0.0);

    // The lobe's surface on a grid of directions around the axis to L1, each
    // radius where the potential reaches L1's.
    constexpr int kPolar = 60;
    constexpr int kAround = 120;
    lobe_.reserve(kPolar * kAround);
    double faceOn = 0.0;
    for (int i = 0; i < kPolar; ++i) {
        const double theta = (i + 0.5) * std::numbers::pi / kPolar;
        for (int j = 0; j < kAround; ++j) {
            const double phi = (j + 0.5) * kTwoPi / kAround;
            const double ux = std::cos(theta);
            const double uy = std::sin(theta) * std::cos(phi);
            const double uz = std::sin(theta) * std::sin(phi);
            double low = 0.0;
            double high = l1Distance_;
            if (roche.potential(high * ux, high * uy, high * uz) > l1Potential) {
                for (int k = 0; k < 48; ++k) {
                    const double r = 0.5 * (low + high);
                    (roche.potential(r * ux, r * uy, r * uz) < l1Potential ? low : high) = r;
                }
            }
            const double r = 0.5 * (low + high);
            SurfacePoint p{};
            p.x = r * ux;
            p.y = r * uy;
            p.z = r * uz;
            double gx = 0, gy = 0, gz = 0;
            roche.gradient(p.x, p.y, p.z, gx, gy, gz);
            const double g = std::sqrt(gx * gx + gy * gy + gz * gz);
            p.nx = gx / g;
            p.ny = gy / g;
            p.nz = gz / g;
            const double solidAngle = std::sin(theta) * (std::numbers::pi / kPolar) *
                                      (kTwoPi / kAround);
            const double along = std::max(p.nx * ux + p.ny * uy + p.nz * uz, 0.05);
            p.area = r * r * solidAngle / along;
            // Light from the white dwarf and the disc around it.
            const double dx = 1.0 - p.x;
            const double d2 = dx * dx + p.y * p.y + p.z * p.z;
            const double facing = (p.nx * dx - p.ny * p.y - p.nz * p.z) / std::sqrt(d2);
            p.lit = std::max(facing, 0.0) / d2;
            if (p.nz > 0.0) {
                faceOn += p.area * p.nz * limbDarkened(p.nz);
            }
            lobe_.push_back(p);
        }
    }
    faceOnSecondary_ = faceOn;

    // The disc: the demonstration's ten rings, a dwarf nova's reaching in to the
    // white dwarf, an intermediate polar's stopping at its hole. The surface
    // brightness falls as 1/r, so each ring's width counts.
    const int type = settings.systemType;
    discOuter_ = sizes.discRadius * kPixel;
    if (type != kSynchronousPolar) {
        const int divisions = 3 * type + 12;
        auto ringRadius = [&](int j) {
            return num::roundToInt16(static_cast<double>(sizes.discRadius * (divisions - j)) /
                                     divisions) *
                   kPixel;
        };
        discInner_ = type > 0 ? num::roundToInt16(static_cast<double>((3 * type + 2) *
                                                                      sizes.discRadius) /
                                                  divisions) *
                                    kPixel
                              : kWhiteDwarfRadius;
        const double scale = kDiscLight / (kTwoPi * (discOuter_ - kWhiteDwarfRadius));
        constexpr int kSubRings = 3;
        constexpr int kAroundDisc = 120;
        for (int j = 0; j < 10; ++j) {
            const double outer = ringRadius(j);
            const double inner = j < 9 ? ringRadius(j + 1) : discInner_;
            if (outer <= inner) {
                continue;
            }
            for (int s = 0; s < kSubRings; ++s) {
                const double a = inner + (outer - inner) * s / kSubRings;
                const double b = inner + (outer - inner) * (s + 1) / kSubRings;
                const double r = 0.5 * (a + b);
                for (int k = 0; k < kAroundDisc; ++k) {
                    const double angle = (k + 0.5) * kTwoPi / kAroundDisc;
                    disc_.push_back({r * std::cos(angle), r * std::sin(angle),
                                     scale * (b - a) * kTwoPi / kAroundDisc, j});
                }
            }
        }
    }
    // The field lines leave the white dwarf as steeply as the drawn loops: the
    // first of their sixteen steps rises loopProfile[1] of the line's reach.
    poleTilt_ = std::atan2(1.0 / 16.0, static_cast<double>(sizes.loopProfile[1]));
    quiescentInnerLight_ = kWhiteDwarfLight + (disc_.empty() ? 0.0 : kDiscLight);
}

LightCurveModel::Outline LightCurveModel::outlineAt(double cosOrbit, double sinOrbit) const {
    const Sky sky{sinIncl_, cosIncl_};
    // The secondary's centre, opposite the white dwarf; its x axis points at the
    // white dwarf.
    const double cx = -secondaryOrbit_ * cosOrbit;
    const double cy = -secondaryOrbit_ * sinOrbit;
    Outline outline;
    outline.cx = sky.sx(cx);
    outline.cy = sky.sy(cy, 0.0);
    outline.depth = sky.depth(cy, 0.0);
    // The outline is the limb, where the surface turns away from the observer:
    // the farthest of the surface points near it in each direction from the
    // centre, and then the convex hull of those (the lobe is convex, so is its
    // shadow). Without the hull a direction the grid of points passes sparsely
    // would dent the outline, and a source crossing the dent would flicker
    // through its eclipse.
    const double ox = sinIncl_ * sinOrbit;
    const double oy = sinIncl_ * cosOrbit;
    const double oz = cosIncl_;
    struct Point {
        double x, y;  // on the sky from the centre
    };
    std::array<Point, Outline::kBins> farthest{};
    std::array<double, Outline::kBins> farthestRadius{};
    for (const SurfacePoint& p : lobe_) {
        if (std::abs(p.nx * ox + p.ny * oy + p.nz * oz) > 0.4) {
            continue;
        }
        const double x = p.x * cosOrbit - p.y * sinOrbit;
        const double y = p.x * sinOrbit + p.y * cosOrbit;
        const Point d{sky.sx(x), sky.sy(y, p.z)};
        double angle = std::atan2(d.y, d.x) / kTwoPi;
        if (angle < 0.0) {
            angle += 1.0;
        }
        const auto bin = static_cast<std::size_t>(
            std::min(static_cast<int>(angle * Outline::kBins), Outline::kBins - 1));
        const double r = std::hypot(d.x, d.y);
        if (r > farthestRadius[bin]) {
            farthestRadius[bin] = r;
            farthest[bin] = d;
        }
    }
    // Graham's scan: the points go round the centre in order of direction, and
    // the farthest of all is a corner of the hull to start from.
    const auto start = static_cast<std::size_t>(
        std::max_element(farthestRadius.begin(), farthestRadius.end()) - farthestRadius.begin());
    if (farthestRadius[start] == 0.0) {
        return outline;  // covers nothing
    }
    auto turn = [](const Point& o, const Point& a, const Point& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Point> hull;
    hull.reserve(Outline::kBins + 1);
    hull.push_back(farthest[start]);
    for (std::size_t k = 1; k <= static_cast<std::size_t>(Outline::kBins); ++k) {
        const std::size_t b = (start + k) % Outline::kBins;
        if (farthestRadius[b] == 0.0) {
            continue;
        }
        while (hull.size() >= 2 && turn(hull[hull.size() - 2], hull.back(), farthest[b]) <= 0.0) {
            hull.pop_back();
        }
        hull.push_back(farthest[b]);
    }
    hull.pop_back();  // the start again
    if (hull.size() < 3) {
        return outline;
    }

    // The radius at each bin's middle direction: where the ray from the centre
    // leaves the hull. The centre lies inside, so the hull's corners go round
    // it anticlockwise and one edge crosses each ray; the edges are walked
    // once, from the corner of the smallest direction.
    const std::size_t corners = hull.size();
    std::vector<double> directions(corners);
    std::size_t first = 0;
    for (std::size_t i = 0; i < corners; ++i) {
        const double a = std::atan2(hull[i].y, hull[i].x);
        directions[i] = a < 0.0 ? a + kTwoPi : a;
        if (directions[i] < directions[first]) {
            first = i;
        }
    }
    auto corner = [&](std::size_t k) -> const Point& { return hull[(first + k) % corners]; };
    auto direction = [&](std::size_t k) { return directions[(first + k) % corners]; };
    std::size_t edge = 0;  // from corner first + edge to the next one
    for (int b = 0; b < Outline::kBins; ++b) {
        const double angle = (b + 0.5) * kTwoPi / Outline::kBins;
        while (edge + 1 < corners && direction(edge + 1) <= angle) {
            ++edge;
        }
        // Before the first corner's direction or after the last one's, the edge
        // closing the hull.
        const bool past = direction(edge) <= angle;
        const Point& a = past ? corner(edge) : corner(corners - 1);
        const Point& c = past ? corner(edge + 1) : corner(0);
        const double ux = std::cos(angle);
        const double uy = std::sin(angle);
        const double ex = c.x - a.x;
        const double ey = c.y - a.y;
        // a + t e = r u.
        const double det = ex * uy - ey * ux;
        const double radius = det == 0.0 ? std::hypot(a.x, a.y) : (a.y * ex - a.x * ey) / det;
        outline.radius[static_cast<std::size_t>(b)] = radius;
        outline.reach = std::max(outline.reach, radius);
    }
    return outline;
}

Brightness LightCurveModel::at(double phase, const DiscState& disc) const {
    return light(phase, disc, true);
}

Brightness LightCurveModel::unEclipsed(double phase, const DiscState& disc) const {
    return light(phase, disc, false);
}

Brightness LightCurveModel::light(double phase, const DiscState& disc, bool eclipses) const {
    const Sky sky{sinIncl_, cosIncl_};
    const int type = settings_.systemType;
    // The white dwarf's direction from the barycentre, as the demonstration's
    // orbit phase turns it.
    const double orbit = kTwoPi * (0.75 + phase);
    const double co = std::cos(orbit);
    const double so = std::sin(orbit);
    // An outline that reaches nowhere covers nothing.
    const Outline outline = eclipses ? outlineAt(co, so) : Outline{};
    const double wx = primaryOrbit_ * co;
    const double wy = primaryOrbit_ * so;
    const double wsx = sky.sx(wx);
    const double wsy = sky.sy(wy, 0.0);
    const double wDepth = sky.depth(wy, 0.0);

    Brightness result;
    auto flux = [&result](LightSource s) -> double& {
        return result.flux[static_cast<std::size_t>(s)];
    };

    // The white dwarf: its disc on the sky, limb-darkened, piece by piece.
    {
        constexpr int kRings = 5;
        constexpr int kAround = 16;
        double seen = 0.0;
        double all = 0.0;
        for (int i = 0; i < kRings; ++i) {
            const double rho = (i + 0.5) / kRings;
            const double mu = std::sqrt(1.0 - rho * rho);
            const double weight = rho * limbDarkened(mu);
            for (int k = 0; k < kAround; ++k) {
                const double a = (k + 0.5) * kTwoPi / kAround;
                all += weight;
                if (!outline.covers(wsx + kWhiteDwarfRadius * rho * std::cos(a),
                                    wsy + kWhiteDwarfRadius * rho * std::sin(a),
                                    wDepth + kWhiteDwarfRadius * mu)) {
                    seen += weight;
                }
            }
        }
        flux(LightSource::WhiteDwarf) = kWhiteDwarfLight * seen / all;
    }

    // The disc, foreshortened and limb-darkened as a flat disc.
    double innerLight = kWhiteDwarfLight;
    if (!disc_.empty()) {
        const double view = cosIncl_ * limbDarkened(cosIncl_);
        double seen = 0.0;
        double faceOn = 0.0;
        for (const DiscPoint& p : disc_) {
            const double w =
                p.weight * (disc.ringColour[static_cast<std::size_t>(p.ring)] == 2 ? kBrightRing
                                                                                    : 1.0);
            faceOn += w;
            const double y = wy + p.y;
            if (!outline.covers(sky.sx(wx + p.x), sky.sy(y, 0.0), sky.depth(y, 0.0))) {
                seen += w;
            }
        }
        flux(LightSource::Disc) = seen * view;
        innerLight += faceOn;

        // The hot spot on the rim, 30 degrees beyond the secondary seen from the
        // white dwarf, where the demonstration draws it. The rim beams most of
        // its light outwards, from the stream's shocked face: that face looks
        // out between the rim's normal and the way the disc's gas runs (the gas
        // overtakes the slower stream there), so the hump peaks before the spot
        // faces the observer. The beam is brightest along its axis and fades
        // smoothly to nothing opposite it, foreshortened as a face on the rim.
        const double spot = orbit + std::numbers::pi + std::numbers::pi / 6.0;
        const double nx = std::cos(spot);
        const double ny = std::sin(spot);
        const double hx = wx + discOuter_ * nx;
        const double hy = wy + discOuter_ * ny;
        const double towards = std::sin(spot + kHotSpotBeamTurn);
        const double beam = 0.5 * (1.0 + towards);
        const double facing = sinIncl_ * beam * beam;
        const double light =
            kHotSpotLight * (kHotSpotTop * cosIncl_ + (1.0 - kHotSpotTop) * facing);
        constexpr int kPieces = 12;
        int seen2 = outline.covers(sky.sx(hx), sky.sy(hy, 0.0), sky.depth(hy, 0.0)) ? 0 : 1;
        for (int k = 0; k < kPieces; ++k) {
            const double a = k * kTwoPi / kPieces;
            if (!outline.covers(sky.sx(hx) + kHotSpotRadius * std::cos(a),
                                sky.sy(hy, 0.0) + kHotSpotRadius * std::sin(a),
                                sky.depth(hy, 0.0))) {
                ++seen2;
            }
        }
        flux(LightSource::HotSpot) = light * seen2 / (kPieces + 1);
    }

    // Accretion regions at the feet of the accreting field lines, on the white
    // dwarf's surface above and below the orbital plane.
    {
        const double tilt = poleTilt_;
        double light = 0.0;
        std::array<double, 2> directions{};
        if (type == kSynchronousPolar) {
            // The curtain of the accreting lines, three of them in quiescence and
            // six in outburst, as the picture draws.
            const double lines = disc.outburstCounter == 0 ? 3.0 : 6.0;
            light = kPolarPoleLight * lines / 3.0;
            directions = {orbit + std::numbers::pi + std::numbers::pi / 6.0,
                          orbit + std::numbers::pi + std::numbers::pi / 6.0};
            innerLight += 2.0 * light;
        } else if (type > 0) {
            // The white dwarf turns four times an orbit; the lower line points
            // away from the upper one.
            light = kIntermediatePoleLight;
            directions = {4.0 * orbit, 4.0 * orbit + std::numbers::pi};
            innerLight += 2.0 * light;
        }
        if (light > 0.0) {
            double sum = 0.0;
            for (int side = 0; side < 2; ++side) {
                const double d = directions[static_cast<std::size_t>(side)];
                const double nx = std::sin(tilt) * std::cos(d);
                const double ny = std::sin(tilt) * std::sin(d);
                const double nz = (side == 0 ? 1.0 : -1.0) * std::cos(tilt);
                const double mu = ny * sinIncl_ + nz * cosIncl_;
                if (mu <= 0.0) {
                    continue;
                }
                const double px = wx + kWhiteDwarfRadius * nx;
                const double py = wy + kWhiteDwarfRadius * ny;
                const double pz = kWhiteDwarfRadius * nz;
                if (!outline.covers(sky.sx(px), sky.sy(py, pz), sky.depth(py, pz))) {
                    sum += light * mu;
                }
            }
            flux(LightSource::AccretionRegion) = sum;
        }
    }

    // The secondary: its lobe's surface, limb-darkened, its inner face lit by
    // the light around the white dwarf.
    {
        // The observer's direction in the frame of the lobe.
        const double ox = sinIncl_ * so;
        const double oy = sinIncl_ * co;
        const double oz = cosIncl_;
        const double lighting = kIrradiation * innerLight / quiescentInnerLight_;
        double sum = 0.0;
        for (const SurfacePoint& p : lobe_) {
            const double mu = p.nx * ox + p.ny * oy + p.nz * oz;
            if (mu > 0.0) {
                sum += p.area * mu * limbDarkened(mu) * (1.0 + lighting * p.lit);
            }
        }
        flux(LightSource::Secondary) = kSecondaryLight * sum / faceOnSecondary_;
    }
    return result;
}

std::vector<LightCurvePoint> orbitCurve(const LightCurveModel& model, const DiscState& disc,
                                        int points) {
    std::vector<LightCurvePoint> curve;
    curve.reserve(static_cast<std::size_t>(points) + 1);
    for (int k = 0; k <= points; ++k) {
        const double phase = -0.5 + static_cast<double>(k) / points;
        curve.push_back({phase, model.at(phase, disc)});
    }
    return curve;
}

std::vector<DiscState> frameDiscStates(OutburstStart start, int frames) {
    AccretorState state;
    startModel(state);
    if (start == OutburstStart::OutsideIn) {
        startOutsideIn(state);
    } else if (start == OutburstStart::InsideOut) {
        startInsideOut(state);
    }
    // The outburst cycle frame by frame, as the frame cycle steps it, with the
    // idle rule applied after each frame as the key handling does.
    std::vector<DiscState> discs;
    discs.reserve(static_cast<std::size_t>(std::max(frames, 0)));
    int idleFrames = 0;
    for (int f = 0; f < frames; ++f) {
        state.lobeColour = stepOutburst(state);
        discs.push_back(discStateOf(state));
        if (++idleFrames > kIdleLimit) {
            forceOutsideIn(state);
            idleFrames = 0;
        }
    }
    return discs;
}

std::vector<LightCurvePoint> lightCurve(const SystemSettings& settings, int orbits,
                                        OutburstStart start) {
    const LightCurveModel model(settings);
    const int frames = orbits * kFramesPerOrbit;
    const std::vector<DiscState> frameDiscs = frameDiscStates(start, frames);
    constexpr int kPerFrame = kLightCurvePointsPerOrbit / kFramesPerOrbit;
    const int points = orbits * kLightCurvePointsPerOrbit;
    std::vector<LightCurvePoint> curve;
    curve.reserve(static_cast<std::size_t>(points) + 1);
    for (int k = 0; k <= points; ++k) {
        const double phase = -0.5 + static_cast<double>(k) / kLightCurvePointsPerOrbit;
        const int frame = std::min(k / kPerFrame, frames - 1);
        curve.push_back({phase, model.at(phase, frameDiscs[static_cast<std::size_t>(frame)])});
    }
    return curve;
}

}  // namespace accretor
