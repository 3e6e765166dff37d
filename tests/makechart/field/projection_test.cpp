// The chart's geometry against published positions and plain facts of the
// gnomonic projection.
#include "makechart/field/projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/field/angles.h"

namespace makechart {
namespace {

double separationArcsec(SkyPoint a, SkyPoint b) {
    const Vec3 u = unitVector(a.raDeg, a.decDeg);
    const Vec3 v = unitVector(b.raDeg, b.decDeg);
    const Vec3 c = cross(u, v);
    return std::atan2(std::sqrt(dot(c, c)), dot(u, v)) * 180.0 / M_PI * 3600.0;
}

SkyPoint published(const char* ra, const char* dec) {
    return {*parseRightAscension(ra), *parseDeclination(dec)};
}

// J2000 positions (ICRS) and proper motions of the Hipparcos catalogue, and the
// B1950 positions (FK4, epoch 1950.0) of the classical star catalogues.
struct EpochCase {
    const char* name;
    const char* ra2000;
    const char* dec2000;
    double pmRaMas;
    double pmDecMas;
    const char* ra1950;
    const char* dec1950;
};

const EpochCase kEpochCases[] = {
    {"Vega", "18 36 56.336", "+38 47 01.28", 200.94, 286.23, "18 35 14.65", "+38 44 09.6"},
    {"Sirius", "06 45 08.917", "-16 42 58.02", -546.01, -1223.07, "06 42 56.7", "-16 38 46"},
    {"Betelgeuse", "05 55 10.305", "+07 24 25.43", 27.54, 11.30, "05 52 27.8", "+07 23 58"},
};

TEST(ChartEpoch, B1950PositionsMatchTheClassicalCatalogues) {
    for (const EpochCase& c : kEpochCases) {
        CatalogueStar star;
        const SkyPoint j2000 = published(c.ra2000, c.dec2000);
        star.raDeg = j2000.raDeg;
        star.decDeg = j2000.decDeg;
        star.pmRaMas = c.pmRaMas;
        star.pmDecMas = c.pmDecMas;
        EXPECT_LT(separationArcsec(chartPosition(star, ChartEpoch::b1950),
                                   published(c.ra1950, c.dec1950)),
                  2.0)
            << c.name;
        // The chart of 2000 keeps the catalogue position.
        EXPECT_LT(separationArcsec(chartPosition(star, ChartEpoch::j2000), j2000), 1e-6) << c.name;
    }
}

TEST(ChartEpoch, AStarWithoutMotionMovesOnlyByTheFrames) {
    // Vega without its motion: 50 years of it (about 17") are missing.
    CatalogueStar star;
    const SkyPoint j2000 = published("18 36 56.336", "+38 47 01.28");
    star.raDeg = j2000.raDeg;
    star.decDeg = j2000.decDeg;
    const double off = separationArcsec(chartPosition(star, ChartEpoch::b1950),
                                        published("18 35 14.65", "+38 44 09.6"));
    EXPECT_GT(off, 12.0);
    EXPECT_LT(off, 22.0);
}

TEST(Projection, StandardCoordinatesAreEastAndNorth) {
    const SkyPoint centre{10.0, 0.0};
    double xi = 0.0;
    double eta = 0.0;
    ASSERT_TRUE(standardCoordinates({11.0, 0.0}, centre, xi, eta));
    EXPECT_NEAR(xi, std::tan(M_PI / 180.0), 1e-12);  // one degree east
    EXPECT_NEAR(eta, 0.0, 1e-12);
    ASSERT_TRUE(standardCoordinates({10.0, -1.0}, centre, xi, eta));
    EXPECT_NEAR(xi, 0.0, 1e-12);
    EXPECT_NEAR(eta, -std::tan(M_PI / 180.0), 1e-12);  // one degree south
    EXPECT_FALSE(standardCoordinates({190.0, 0.0}, centre, xi, eta));
}

// One field's plane gives what the projection gives, to the last bit (the
// chart's units round these numbers); the cheap test of a square's reach
// only ever leaves points the projection puts outside the square. Centres
// all over the sky, the poles and 0h among them, points near and far.
TEST(Projection, OneFieldsPlaneAndItsSquaresReach) {
    std::mt19937_64 random(2026);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const SkyPoint centres[] = {{0.0, 0.0},     {359.999, 43.6}, {120.0, 88.9},
                                {200.0, -89.7}, {45.0, 90.0},    {325.68, 43.59}};
    std::size_t left = 0;
    for (int k = 0; k < 200; ++k) {
        const SkyPoint centre = k < 6 ? centres[k]
                                      : SkyPoint{360.0 * unit(random),
                                                 std::asin(2.0 * unit(random) - 1.0) * 180 / M_PI};
        const double half = (0.02 + 2.0 * unit(random)) * M_PI / 180.0;
        const TangentPlane plane(centre);
        const SquareReach reach(centre, half);
        for (int i = 0; i < 500; ++i) {
            const double spread = i % 2 ? 4.0 : 180.0;
            SkyPoint p{std::fmod(centre.raDeg + spread * (2 * unit(random) - 1) + 720.0, 360.0),
                       std::clamp(centre.decDeg + spread / 2 * (2 * unit(random) - 1), -90.0, 90.0)};
            double xi = 0.0;
            double eta = 0.0;
            double xiPlane = 0.0;
            double etaPlane = 0.0;
            const bool projected = standardCoordinates(p, centre, xi, eta);
            ASSERT_EQ(plane.project(p, xiPlane, etaPlane), projected);
            if (projected) {
                ASSERT_EQ(std::memcmp(&xi, &xiPlane, sizeof xi), 0);
                ASSERT_EQ(std::memcmp(&eta, &etaPlane, sizeof eta), 0);
            }
            if (reach.beyond(p)) {
                ++left;
                ASSERT_TRUE(!projected || std::fabs(xi) > std::tan(half) ||
                            std::fabs(eta) > std::tan(half))
                    << p.raDeg << " " << p.decDeg << " about " << centre.raDeg << " "
                    << centre.decDeg;
            }
        }
    }
    EXPECT_GT(left, 50000u);  // the test leaves most points far away
}

TEST(Projection, EastIsLeftAndNorthIsUp) {
    // 30' field: the centre in the middle, 1' east is 600 units to the left, 1'
    // north 600 units up (y grows southwards).
    const double arcmin = M_PI / 180.0 / 60.0;
    const ChartPoint centre = chartPoint(0.0, 0.0, 30.0);
    EXPECT_EQ(centre.x, 9000);
    EXPECT_EQ(centre.y, 9000);
    const ChartPoint east = chartPoint(arcmin, 0.0, 30.0);
    const ChartPoint north = chartPoint(0.0, arcmin, 30.0);
    EXPECT_EQ(east.x, 9000 - 600);
    EXPECT_EQ(east.y, 9000);
    EXPECT_EQ(north.x, 9000);
    EXPECT_EQ(north.y, 9000 - 600);
}

TEST(Ticks, RoundArcminutesEightToTwentyAcross) {
    struct Case {
        double field;
        int tick;
    };
    for (const Case c :
         {Case{8, 1}, Case{20, 1}, Case{21, 2}, Case{30, 2}, Case{60, 5}, Case{100, 5},
          Case{120, 10}, Case{200, 10}, Case{400, 20}, Case{1000, 50}, Case{1200, 100}}) {
        EXPECT_EQ(tickArcmin(c.field), c.tick) << c.field;
    }
    for (double field = 8.0; field <= 1200.0; field += 0.5) {
        const double ticks = field / tickArcmin(field);
        EXPECT_GE(ticks, 8.0) << field;
        EXPECT_LE(ticks, 20.0) << field;
    }
    // skyplot ticks every 60 / SCALE chart units: that many arcminutes, to float
    // precision, as skyplot reads the SCALE value.
    for (int tick : {1, 2, 5, 10, 20, 50, 100}) {
        const float scale = static_cast<float>(scaleForTick(tick));
        EXPECT_NEAR(60.0f / scale, tick * kUnitsPerArcmin, tick * kUnitsPerArcmin * 1e-6) << tick;
    }
}

TEST(Angles, SexagesimalAndDecimal) {
    EXPECT_NEAR(*parseRightAscension("00:24:01.9"), (24 + 1.9 / 60) / 60 * 15, 1e-9);
    EXPECT_NEAR(*parseRightAscension("00 24 01.9"), (24 + 1.9 / 60) / 60 * 15, 1e-9);
    EXPECT_NEAR(*parseRightAscension("00h24m01.9s"), (24 + 1.9 / 60) / 60 * 15, 1e-9);
    EXPECT_NEAR(*parseRightAscension("6.0079"), 6.0079, 1e-12);
    EXPECT_NEAR(*parseDeclination("+38:34:37"), 38 + 34 / 60.0 + 37 / 3600.0, 1e-9);
    EXPECT_NEAR(*parseDeclination("-00 30 00"), -0.5, 1e-12);
    EXPECT_NEAR(*parseDeclination("-12.5"), -12.5, 1e-12);
    for (const char* bad : {"", "abc", "12:61:00", "1.5:30", "24:00:00", "-01:00:00", "400"}) {
        EXPECT_FALSE(parseRightAscension(bad)) << bad;
    }
    for (const char* bad : {"+91", "+45:60", "x", "+"}) {
        EXPECT_FALSE(parseDeclination(bad)) << bad;
    }
    EXPECT_EQ(formatCentre(*parseRightAscension("00 24 01.94"), *parseDeclination("+38 34 37.3")),
              "RA 00 24 01.9 Dec +38 34 37");
    EXPECT_EQ(formatCentre(*parseRightAscension("23 59 59.99"), *parseDeclination("-05 00 00")),
              "RA 00 00 00.0 Dec -05 00 00");
}

}  // namespace
}  // namespace makechart
