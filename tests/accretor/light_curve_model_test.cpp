#include "accretor/light_curve_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using accretor::DiscState;
using accretor::LightCurveModel;
using accretor::LightCurvePoint;
using accretor::LightSource;
using accretor::OutburstStart;
using accretor::SystemSettings;

constexpr int kDwarfNova = 0;
constexpr int kPolar = 4;

double degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

// Eggleton's fit to the Roche lobe's volume-equivalent radius, in units of the
// separation, for the secondary of a binary whose primary/secondary mass ratio
// is q.
double eggletonRadius(double q) {
    const double ratio = 1.0 / q;  // secondary / primary
    const double c = std::cbrt(ratio);
    return 0.49 * c * c / (0.6 * c * c + std::log(1.0 + c));
}

// The inclination below which the line of sight from the white dwarf's centre
// at mid-eclipse misses the secondary's Roche lobe, by marching along it
// through the Roche potential (separation and total mass 1, from the
// secondary's centre, x towards the white dwarf).
double rayGrazingInclination(double q) {
    const double m1 = q / (1.0 + q);
    const double m2 = 1.0 / (1.0 + q);
    auto potential = [&](double x, double z) {
        return -m2 / std::hypot(x, z) - m1 / std::hypot(x - 1.0, z) - 0.5 * (x - m1) * (x - m1);
    };
    double low = 1e-6;
    double high = 1.0 - 1e-6;
    for (int i = 0; i < 100; ++i) {
        const double x = 0.5 * (low + high);
        const double pull = m2 / (x * x) - m1 / ((1.0 - x) * (1.0 - x)) - (x - m1);
        (pull > 0.0 ? low : high) = x;
    }
    const double l1 = low;
    const double l1Potential = potential(l1, 0.0);
    auto hidden = [&](double incl) {
        for (int k = 1; k < 4000; ++k) {
            const double t = k / 2000.0;
            const double x = 1.0 - t * std::sin(incl);
            const double z = t * std::cos(incl);
            if (x * x + z * z < l1 * l1 && potential(x, z) < l1Potential) {
                return true;
            }
        }
        return false;
    };
    low = 0.5;
    high = 1.57;
    for (int i = 0; i < 30; ++i) {
        const double incl = 0.5 * (low + high);
        (hidden(incl) ? high : low) = incl;
    }
    return degrees(low);
}

DiscState brightDisc() {
    DiscState disc;
    disc.ringColour.fill(2);
    disc.outburstCounter = 100;
    return disc;
}

double flux(const LightCurveModel& model, double phase, LightSource source) {
    return model.at(phase, DiscState{}).of(source);
}

// The phases at which a source has lost more than half its light, as a span.
double eclipseWidth(const LightCurveModel& model, LightSource source) {
    const double full = flux(model, 0.5, source);
    int hidden = 0;
    constexpr int kSteps = 500;
    for (int k = 0; k < kSteps; ++k) {
        if (flux(model, -0.5 + (k + 0.5) / kSteps, source) < 0.5 * full) {
            ++hidden;
        }
    }
    return static_cast<double>(hidden) / kSteps;
}

TEST(LightCurveModel, L1AndTheGrazingInclinationFollowTheRocheLobe) {
    for (int tenths : {5, 20, 50}) {
        SCOPED_TRACE(tenths);
        const double q = tenths / 10.0;
        // L1 after Plavec and Kratochvil's fit, measured from the primary.
        const double l1FromPrimary = 0.5 - 0.227 * std::log10(1.0 / q);
        EXPECT_NEAR(LightCurveModel({kDwarfNova, tenths, 45}).l1Distance(), 1.0 - l1FromPrimary,
                    0.01);

        // The white dwarf is eclipsed once the line of sight at mid-eclipse
        // passes within the lobe's radius: cos i < R/a. The lobe's outline seen
        // from there reaches a little less far than the sphere of its volume,
        // so the eclipse starts within a degree or two above that angle.
        const double grazing = degrees(std::acos(eggletonRadius(q)));
        EXPECT_DOUBLE_EQ(
            flux(LightCurveModel({kDwarfNova, tenths, grazing - 1.0}), 0.0, LightSource::WhiteDwarf),
            flux(LightCurveModel({kDwarfNova, tenths, grazing - 1.0}), 0.5,
                 LightSource::WhiteDwarf));
        EXPECT_EQ(
            flux(LightCurveModel({kDwarfNova, tenths, grazing + 3.0}), 0.0, LightSource::WhiteDwarf),
            0.0);

        // Half the white dwarf hidden where the ray from its centre grazes the lobe.
        double low = grazing - 1.0;
        double high = grazing + 3.0;
        for (int i = 0; i < 14; ++i) {
            const double incl = 0.5 * (low + high);
            const LightCurveModel model({kDwarfNova, tenths, incl});
            (flux(model, 0.0, LightSource::WhiteDwarf) > 0.125 ? low : high) = incl;
        }
        EXPECT_NEAR(low, rayGrazingInclination(q), 0.25);
    }
}

TEST(LightCurveModel, EclipsesLengthenWithInclinationAndNoneAtLowInclination) {
    double previousDwarf = 0.0;
    double previousTotal = 0.0;
    for (double inclination : {75.0, 80.0, 85.0}) {
        SCOPED_TRACE(inclination);
        const LightCurveModel model({kDwarfNova, 20, inclination});
        const double dwarf = eclipseWidth(model, LightSource::WhiteDwarf);
        const double disc = eclipseWidth(model, LightSource::Disc);
        EXPECT_GT(dwarf, previousDwarf);
        EXPECT_GT(disc + dwarf, previousTotal);
        previousDwarf = dwarf;
        previousTotal = disc + dwarf;
    }

    for (int type : {0, 1, 3, 4}) {
        SCOPED_TRACE(type);
        const LightCurveModel model({type, 20, 20.0});
        for (int k = 0; k <= 100; ++k) {
            const double phase = -0.5 + k / 100.0;
            EXPECT_DOUBLE_EQ(flux(model, phase, LightSource::WhiteDwarf), 0.25);
            EXPECT_DOUBLE_EQ(flux(model, phase, LightSource::Disc),
                             flux(model, 0.5, LightSource::Disc));
        }
        EXPECT_LE(model.at(0.0, DiscState{}).magnitude(), model.at(0.5, DiscState{}).magnitude());
    }
}

TEST(LightCurveModel, DeepEclipseAtPhaseZeroAndTheHotSpotsHumpBeforeIt) {
    for (int tenths : {5, 20, 50}) {
        SCOPED_TRACE(tenths);
        const LightCurveModel model({kDwarfNova, tenths, 85.0});
        const std::vector<LightCurvePoint> curve = accretor::orbitCurve(model, DiscState{}, 288);
        const LightCurvePoint* faintest = &curve.front();
        const LightCurvePoint* spotBrightest = &curve.front();
        for (const LightCurvePoint& point : curve) {
            if (point.brightness.magnitude() > faintest->brightness.magnitude()) {
                faintest = &point;
            }
            if (point.brightness.of(LightSource::HotSpot) >
                spotBrightest->brightness.of(LightSource::HotSpot)) {
                spotBrightest = &point;
            }
        }
        EXPECT_LT(std::abs(faintest->phase), 0.04);
        // Deeper than half a magnitude below the light just before it; at the
        // largest mass ratios the disc reaches out past the small secondary,
        // so the spot beside it stays in view and fills the eclipse in.
        const double mid = model.at(0.0, DiscState{}).magnitude();
        EXPECT_GT(mid - model.at(-0.1, DiscState{}).magnitude(), 0.5);
        if (tenths <= 20) {
            EXPECT_GT(mid - model.at(0.5, DiscState{}).magnitude(), 0.5);
        }
        // The spot's beamed face looks at the observer at phase 0.85, where
        // the observed dwarf novae's humps peak; the light before the eclipse
        // is brighter than the light after it.
        EXPECT_NEAR(spotBrightest->phase, -0.15, 0.01);
        EXPECT_LT(model.at(-0.12, DiscState{}).magnitude() + 0.3,
                  model.at(0.12, DiscState{}).magnitude());
    }
}

// Where a source has lost half its light to the secondary: the first and the
// last such phase between -0.1 and 0.25, and how often the light crosses half.
struct Contacts {
    double ingress = 1.0;
    double egress = -1.0;
    int crossings = 0;
    bool hidden = false;
    void add(double phase, double light, double sent) {
        const bool now = light < 0.5 * sent;
        if (now) {
            ingress = std::min(ingress, phase);
            egress = phase;
        }
        crossings += now != hidden ? 1 : 0;
        hidden = now;
    }
};

// The white dwarf's contacts and the hot spot's.
std::pair<Contacts, Contacts> contactsOf(const LightCurveModel& model) {
    std::pair<Contacts, Contacts> c;
    constexpr int kSteps = 1400;
    for (int k = 0; k <= kSteps; ++k) {
        const double phase = -0.1 + 0.35 * k / kSteps;
        const accretor::Brightness light = model.at(phase, DiscState{});
        const accretor::Brightness sent = model.unEclipsed(phase, DiscState{});
        c.first.add(phase, light.of(LightSource::WhiteDwarf), sent.of(LightSource::WhiteDwarf));
        c.second.add(phase, light.of(LightSource::HotSpot), sent.of(LightSource::HotSpot));
    }
    return c;
}

// The textbook eclipse of a dwarf nova: the white dwarf goes in, then the hot
// spot on the disc rim; the white dwarf comes out, then the spot, whose beamed
// light (the hump) peaks well before the eclipse and fades smoothly into it.
TEST(LightCurveModel, TheWhiteDwarfThenTheHotSpotAreEclipsedAfterTheHump) {
    struct Case {
        int tenths;
        double inclination;
    };
    for (const Case c : {Case{20, 75.0}, Case{20, 80.0}, Case{20, 85.0}, Case{10, 85.0},
                         Case{50, 85.0}}) {
        SCOPED_TRACE(testing::Message() << c.tenths << " " << c.inclination);
        const LightCurveModel model({kDwarfNova, c.tenths, c.inclination});
        const auto [dwarf, spot] = contactsOf(model);
        // Each goes in once and comes out once, the white dwarf about phase 0.
        EXPECT_EQ(dwarf.crossings, 2);
        EXPECT_EQ(spot.crossings, 2);
        EXPECT_NEAR(dwarf.ingress + dwarf.egress, 0.0, 0.002);
        EXPECT_LT(dwarf.ingress, spot.ingress);
        EXPECT_LT(dwarf.egress, spot.egress);
        // The spot sits on the rim 30 degrees round from the secondary, ahead
        // of it in the turn of the orbit: its line of sight passes the
        // secondary's centre that much after mid-eclipse.
        const double r = model.discRadius();
        const double sideways = r * std::sin(std::numbers::pi / 6.0);
        const double along = 1.0 - r * std::cos(std::numbers::pi / 6.0);
        EXPECT_NEAR(0.5 * (spot.ingress + spot.egress),
                    std::atan2(sideways, along) / (2.0 * std::numbers::pi), 0.015);

        // The hump, the spot's light with nothing eclipsed: largest well before
        // mid-eclipse, and nowhere bending more sharply than three times a
        // sinusoid of its height would (no corner where the beam switches on
        // or off).
        constexpr int kPoints = 288;
        std::vector<double> hump;
        for (int k = 0; k <= kPoints + 1; ++k) {
            hump.push_back(model.unEclipsed(-0.5 + static_cast<double>(k) / kPoints, DiscState{})
                               .of(LightSource::HotSpot));
        }
        const auto peak = std::max_element(hump.begin(), hump.end());
        const double peakPhase = -0.5 + static_cast<double>(peak - hump.begin()) / kPoints;
        EXPECT_GT(peakPhase, -0.3);
        EXPECT_LT(peakPhase, -0.05);
        const double height = *peak - *std::min_element(hump.begin(), hump.end());
        const double step = 2.0 * std::numbers::pi / kPoints;
        double sharpest = 0.0;
        for (std::size_t k = 1; k + 1 < hump.size(); ++k) {
            sharpest = std::max(sharpest, std::abs(hump[k - 1] - 2.0 * hump[k] + hump[k + 1]));
        }
        EXPECT_LT(sharpest, 3.0 * 0.5 * height * step * step);

        // The system's light falls from the hump's peak to the white dwarf's
        // ingress a little at a time, with no step.
        double previous = model.at(peakPhase, DiscState{}).magnitude();
        for (double phase = peakPhase + 0.5 / kPoints; phase < dwarf.ingress - 0.004;
             phase += 0.5 / kPoints) {
            const double magnitude = model.at(phase, DiscState{}).magnitude();
            EXPECT_GE(magnitude, previous - 1e-9) << phase;
            EXPECT_LT(magnitude - previous, 0.01) << phase;
            previous = magnitude;
        }
        // The spot's egress shows: at mass ratio 2.0 it brightens the system
        // by more than 0.05 magnitudes.
        if (c.tenths == 20) {
            EXPECT_GT(model.at(spot.egress - 0.01, DiscState{}).magnitude() -
                          model.at(spot.egress + 0.01, DiscState{}).magnitude(),
                      0.05);
        }
    }
}

TEST(LightCurveModel, AnOutburstBrightensTheSystemByMagnitudes) {
    for (int type : {0, 1, 3}) {
        SCOPED_TRACE(type);
        const LightCurveModel model({type, 20, 45.0});
        EXPECT_GT(model.at(0.25, DiscState{}).magnitude() - model.at(0.25, brightDisc()).magnitude(),
                  2.0);
    }
    // The secondary's inner face, lit by the bright disc, shows when it faces
    // the observer (phase 0.5) and hardly at all from behind (phase 0).
    const LightCurveModel model({kDwarfNova, 20, 60.0});
    const double litFace = model.at(0.5, brightDisc()).of(LightSource::Secondary) /
                           model.at(0.5, DiscState{}).of(LightSource::Secondary);
    const double farFace = model.at(0.0, brightDisc()).of(LightSource::Secondary) /
                           model.at(0.0, DiscState{}).of(LightSource::Secondary);
    EXPECT_GT(litFace, 1.5);
    EXPECT_LT(farFace, 1.1);
}

TEST(LightCurveModel, APolarAt85IsEclipsed) {
    const LightCurveModel polar({kPolar, 20, 85.0});
    const accretor::Brightness mid = polar.at(0.0, DiscState{});
    EXPECT_EQ(mid.of(LightSource::WhiteDwarf), 0.0);
    EXPECT_EQ(mid.of(LightSource::AccretionRegion), 0.0);
    EXPECT_GT(polar.at(-0.15, DiscState{}).of(LightSource::AccretionRegion), 0.0);
    EXPECT_GT(mid.magnitude() - polar.at(0.5, DiscState{}).magnitude(), 0.5);
    for (const LightCurvePoint& point : accretor::orbitCurve(polar, DiscState{}, 72)) {
        EXPECT_EQ(point.brightness.of(LightSource::Disc), 0.0);
        EXPECT_EQ(point.brightness.of(LightSource::HotSpot), 0.0);
    }
}

// The curve steps the outburst as the demonstration's frames do: an outside-in
// outburst lit from the first frame lasts 187 frames, and without a key an
// outburst starts by itself after 408 frames.
TEST(LightCurve, FollowsTheOutburstCycleFrameByFrame) {
    const SystemSettings settings{kDwarfNova, 20, 45.0};
    const std::vector<LightCurvePoint> quiet = accretor::lightCurve(settings, 6, OutburstStart::None);
    const std::vector<LightCurvePoint> burst =
        accretor::lightCurve(settings, 6, OutburstStart::OutsideIn);
    ASSERT_EQ(quiet.size(), 6u * 288u + 1u);
    ASSERT_EQ(burst.size(), quiet.size());
    auto disc = [](const std::vector<LightCurvePoint>& curve, int frame) {
        return curve[static_cast<std::size_t>(frame) * 4].brightness.of(LightSource::Disc);
    };
    // Outside-in: the outermost ring is lit on the first frame, all ten by the tenth.
    EXPECT_GT(disc(burst, 0), disc(quiet, 0) * 1.5);
    EXPECT_GT(disc(burst, 9), disc(burst, 5));
    EXPECT_GT(disc(burst, 100), disc(quiet, 100) * 20.0);
    EXPECT_LT(disc(burst, 180), disc(burst, 100));
    EXPECT_DOUBLE_EQ(disc(burst, 186), disc(quiet, 186));
    EXPECT_DOUBLE_EQ(disc(burst, 300), disc(quiet, 300));
    // The idle outburst: quiet up to frame 407, lit from 408 in both runs.
    EXPECT_DOUBLE_EQ(disc(quiet, 407), disc(quiet, 407 - 72));
    EXPECT_GT(disc(quiet, 408), disc(quiet, 408 - 72) * 1.5);
    EXPECT_GT(disc(burst, 408), disc(burst, 408 - 72) * 1.5);
    EXPECT_DOUBLE_EQ(quiet.front().phase, -0.5);
    EXPECT_DOUBLE_EQ(quiet.back().phase, 5.5);
}

TEST(LightCurve, PhaseZeroIsTheDemonstrationsSecondaryInFront) {
    // At orbit step 54 the white dwarf is on the far side with the secondary
    // in front; step 0, the demonstration's first frame, is a quarter later.
    EXPECT_DOUBLE_EQ(accretor::phaseOfOrbitStep(54), 0.0);
    EXPECT_DOUBLE_EQ(accretor::phaseOfOrbitStep(0), 0.25);
    EXPECT_DOUBLE_EQ(accretor::phaseOfOrbitStep(48), 66.0 / 72.0);
}

}  // namespace
