// The stars a field keeps while a source is read: at most so many of the
// brightest, whole records however often the faintest gives way, equal
// magnitudes included, the target's always, and none beyond the field.
#include "makechart/field/field_stars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace makechart {
namespace {

constexpr double kRa = 325.68;
constexpr double kDec = 43.59;
constexpr double kHalfField = 15.0 / 60.0 * M_PI / 180.0;  // a 30' field

// A record whose number (in its motion) tells its magnitude, its name and its
// place, so that a record put together from two shows.
CatalogueStar numbered(int n, std::optional<double> magnitude) {
    CatalogueStar s;
    s.raDeg = kRa + 0.001 * (n % 100 + 1) / std::cos(kDec * M_PI / 180.0);
    s.decDeg = kDec - 0.001 * (n % 100 + 1);
    s.pmDecMas = n;
    s.hasMagnitude = magnitude.has_value();
    s.magnitude = magnitude.value_or(0.0);
    s.identifier = "star " + std::to_string(n);
    s.photometrySource = n % 2 ? "APASS" : "UCAC4";
    return s;
}

void expectWhole(const CatalogueStar& s) {
    const int n = static_cast<int>(s.pmDecMas);
    EXPECT_EQ(s.identifier, "star " + std::to_string(n));
    EXPECT_EQ(s.photometrySource, n % 2 ? "APASS" : "UCAC4");
    EXPECT_DOUBLE_EQ(s.decDeg, kDec - 0.001 * (n % 100 + 1));
}

TEST(FieldStars, TheBrightestWholeRecordsUpToTheCapacity) {
    struct Case {
        const char* what;
        std::size_t capacity;
        int stars;
    };
    const Case cases[] = {
        {"room for all", 500, 200},
        {"a tenth kept, equal magnitudes at the cut", 20, 200},
        {"one", 1, 50},
        {"none", 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldStars field({kRa, kDec}, kHalfField, c.capacity, 0);
        std::vector<double> given;
        for (int n = 1; n <= c.stars; ++n) {
            // Magnitudes in half magnitudes, in an order that makes the
            // faintest give way again and again; every seventh without one.
            const std::optional<double> m =
                n % 7 == 0 ? std::nullopt : std::optional<double>(8.0 + 0.5 * ((n * 37) % 13));
            CatalogueStar s = numbered(n, m);
            given.push_back(m.value_or(99.0));
            field.take(s);
        }
        const std::size_t kept = std::min<std::size_t>(c.capacity, given.size());
        EXPECT_EQ(field.leftOut(), given.size() - kept);
        const std::vector<CatalogueStar> got = field.takeStars();
        ASSERT_EQ(got.size(), kept);
        std::sort(given.begin(), given.end());
        for (std::size_t i = 0; i < got.size(); ++i) {
            expectWhole(got[i]);
            EXPECT_DOUBLE_EQ(got[i].hasMagnitude ? got[i].magnitude : 99.0, given[i]) << i;
        }
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), brighterStar));
        EXPECT_TRUE(field.takeStars().empty());
    }
}

TEST(FieldStars, TheTargetAlwaysAndNothingBeyondTheField) {
    FieldStars field({kRa, kDec}, kHalfField, 3, 106900);
    for (int n = 1; n <= 10; ++n) {
        CatalogueStar s = numbered(n, 9.0 + n * 0.01);
        field.take(s);
    }
    // Fainter than all, kept: the target's Hipparcos star, and a star 1"
    // from its place (which may be the target).
    CatalogueStar hip = numbered(50, 14.0);
    hip.hip = 106900;
    field.take(hip);
    CatalogueStar near = numbered(0, 15.0);
    near.raDeg = kRa;
    near.decDeg = kDec + 1.0 / 3600.0;
    field.take(near);
    // Beyond the field and its margin of 0.2 degrees: left, and not counted
    // as left out.
    CatalogueStar far = numbered(60, 5.0);
    far.decDeg = kDec + 0.5;  // 0.45 degrees is the edge
    field.take(far);
    EXPECT_EQ(field.leftOut(), 7u);
    const std::vector<CatalogueStar> got = field.takeStars();
    ASSERT_EQ(got.size(), 5u);
    std::vector<int> numbers;
    for (const CatalogueStar& s : got) {
        numbers.push_back(static_cast<int>(s.pmDecMas));
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 50, 0}));
    EXPECT_EQ(got[3].hip, 106900);
}

// The place of standard coordinates (radians) about a centre.
SkyPoint placeAt(SkyPoint centre, double xi, double eta) {
    const double dec0 = centre.decDeg * M_PI / 180.0;
    const double denom = std::cos(dec0) - eta * std::sin(dec0);
    const double ra = centre.raDeg + std::atan2(xi, denom) * 180.0 / M_PI;
    const double dec = std::atan2(std::sin(dec0) + eta * std::cos(dec0), std::hypot(xi, denom));
    return {std::fmod(ra + 360.0, 360.0), dec * 180.0 / M_PI};
}

TEST(FieldStars, TheEdgesOfTheFieldAndOfTheTargetsPlaceHoldEverywhere) {
    // Just inside and just outside the square (the 30' field and its margin
    // of 0.2 degrees) along each axis and at a corner, and just inside and
    // outside 3" of the target's place, which keeps a star however full the
    // field is; centres across 0h and near the poles among them.
    const double edge = std::tan((15.0 / 60.0 + 0.2) * M_PI / 180.0);
    const double hair = 1e-7;
    const double arcsec = M_PI / 180.0 / 3600.0;
    const struct {
        double xi;
        double eta;
        std::size_t capacity;
        bool kept;
    } cases[] = {
        {0.0, edge - hair, 10, true},         {0.0, edge + hair, 10, false},
        {-(edge - hair), 0.0, 10, true},      {-(edge + hair), 0.0, 10, false},
        {edge - hair, -(edge - hair), 10, true}, {edge + hair, edge - hair, 10, false},
        {2.99 * arcsec, 0.0, 0, true},        {0.0, -2.99 * arcsec, 0, true},
        {-3.01 * arcsec, 0.0, 0, false},      {0.0, -3.01 * arcsec, 0, false},
        {2.1 * arcsec, 2.1 * arcsec, 0, true}, {2.15 * arcsec, 2.15 * arcsec, 0, false},
    };
    const SkyPoint centres[] = {{325.68, 43.59}, {0.001, -20.0}, {359.999, 0.0},
                                {10.0, 88.9},    {200.0, -89.3}, {45.0, 89.8}};
    for (const SkyPoint& centre : centres) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << centre.raDeg << " " << centre.decDeg << ": " << c.xi
                                            << " " << c.eta);
            FieldStars field(centre, kHalfField, c.capacity, 0);
            CatalogueStar s = numbered(1, 12.0);
            const SkyPoint p = placeAt(centre, c.xi, c.eta);
            s.raDeg = p.raDeg;
            s.decDeg = p.decDeg;
            field.take(s);
            EXPECT_EQ(field.takeStars().size(), c.kept ? 1u : 0u);
        }
    }
}


TEST(FieldStars, TheOrderAsOneNumberIsTheOrderOfTheStars) {
    // Every pair of these, with and without a magnitude: the numbers compare
    // as brighterStar does, -0 and 0 equal, every magnitude before none.
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {-inf, -1e300, -27.0, -1.5, -1e-310, -0.0, 0.0, 1e-310,
                             0.001, 0.002, 8.0, 8.0000000000000018, 15.999, 16.0, 1e300, inf};
    std::vector<CatalogueStar> stars;
    for (const double v : values) {
        for (const bool has : {true, false}) {
            CatalogueStar s;
            s.hasMagnitude = has;
            s.magnitude = v;
            stars.push_back(s);
        }
    }
    for (const CatalogueStar& a : stars) {
        for (const CatalogueStar& b : stars) {
            SCOPED_TRACE(testing::Message() << a.hasMagnitude << " " << a.magnitude << ", "
                                            << b.hasMagnitude << " " << b.magnitude);
            const std::uint64_t ra = brightnessRank(a.hasMagnitude, a.magnitude);
            const std::uint64_t rb = brightnessRank(b.hasMagnitude, b.magnitude);
            EXPECT_EQ(ra < rb, brighterStar(a, b));
            EXPECT_EQ(ra == rb, !brighterStar(a, b) && !brighterStar(b, a));
        }
    }
    // Taken by a field: -0 and 0 as one magnitude, brightest first, every
    // record whole; a magnitude that is not a number loses no star.
    for (const bool withNan : {false, true}) {
        SCOPED_TRACE(withNan);
        FieldStars field({kRa, kDec}, kHalfField, 100, 0);
        for (int n = 1; n <= 40; ++n) {
            CatalogueStar s = numbered(n, n % 5 == 0 ? -0.0 : n % 3 == 0 ? 0.0 : 9.0 + n % 2);
            if (withNan && n == 17) {
                s.magnitude = std::nan("");
            }
            field.take(s);
        }
        const std::vector<CatalogueStar> got = field.takeStars();
        ASSERT_EQ(got.size(), 40u);
        if (!withNan) {
            std::vector<int> zeros;
            for (const CatalogueStar& s : got) {
                expectWhole(s);
                if (s.magnitude == 0.0) {
                    zeros.push_back(static_cast<int>(s.pmDecMas));
                }
            }
            EXPECT_EQ(zeros.size(), 19u);
            EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), brighterStar));
        }
    }
}

// A small generator of the tests' own, the same numbers on every machine.
struct Numbers {
    std::uint32_t seed;
    double next() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    }
};

TEST(FieldStars, EqualMagnitudesKeepTheOrderTakenWhateverElseIsTaken) {
    // Stars over the square and the whole room for motion, magnitudes in
    // whole tenths (many equal), many just inside and just outside the edges
    // of a narrow margin of 6": taken into a collector with the whole room
    // and into one with the narrow margin. Each gives, of the stars within
    // its own square, the capacity first by magnitude and then by the order
    // taken, and leaves the rest out; below the capacity the narrow one
    // gives the wide one's stars within its square, in the same order.
    // Across 0h and near a pole.
    const double narrowMargin = 6.0 / 3600.0 * M_PI / 180.0;
    const double narrowEdge = std::tan(kHalfField + narrowMargin);
    const double edge = std::tan(kHalfField + kMotionMarginRad);
    for (const SkyPoint centre : {SkyPoint{325.68, 43.59}, SkyPoint{0.02, -10.0},
                                  SkyPoint{359.99, 60.0}, SkyPoint{100.0, 88.7}}) {
        for (const std::size_t capacity : {std::size_t{5000}, std::size_t{300}}) {
            SCOPED_TRACE(testing::Message() << centre.raDeg << " " << centre.decDeg << " "
                                            << capacity);
            FieldStars wide(centre, kHalfField, capacity, 0);
            FieldStars narrow(centre, kHalfField, capacity, 0, narrowMargin);
            std::vector<CatalogueStar> inWide;
            std::vector<CatalogueStar> inNarrow;
            Numbers numbers{7};
            for (int n = 0; n < 3000; ++n) {
                double xi = (numbers.next() * 2.0 - 1.0) * edge * 1.05;
                double eta = (numbers.next() * 2.0 - 1.0) * edge * 1.05;
                if (n % 4 == 0) {
                    // At an edge of the narrow square, a hair inside or outside.
                    const double at = narrowEdge * (n % 8 == 0 ? 1.0 - 1e-7 : 1.0 + 1e-7);
                    (n % 3 == 0 ? xi : eta) = (n % 5 < 2 ? -at : at);
                }
                CatalogueStar s = numbered(n, 9.0 + std::floor(numbers.next() * 40.0) / 10.0);
                const SkyPoint p = placeAt(centre, xi, eta);
                s.raDeg = p.raDeg;
                s.decDeg = p.decDeg;
                double x = 0.0;
                double y = 0.0;
                ASSERT_TRUE(standardCoordinates(p, centre, x, y));
                if (std::fabs(x) <= edge && std::fabs(y) <= edge) {
                    inWide.push_back(s);
                }
                if (std::fabs(x) <= narrowEdge && std::fabs(y) <= narrowEdge) {
                    inNarrow.push_back(s);
                }
                CatalogueStar copy = s;
                wide.take(s);
                narrow.take(copy);
            }
            const auto expectFirst = [capacity](std::vector<CatalogueStar> in, FieldStars& field,
                                                std::vector<CatalogueStar>& got) {
                std::stable_sort(in.begin(), in.end(), brighterStar);
                EXPECT_EQ(field.leftOut(), in.size() - std::min(in.size(), capacity));
                in.resize(std::min(in.size(), capacity));
                got = field.takeStars();
                ASSERT_EQ(got.size(), in.size());
                for (std::size_t i = 0; i < got.size(); ++i) {
                    ASSERT_EQ(got[i].identifier, in[i].identifier) << i;
                    EXPECT_EQ(got[i].pmDecMas, in[i].pmDecMas) << i;
                    EXPECT_EQ(got[i].decDeg, in[i].decDeg) << i;
                    EXPECT_EQ(got[i].photometrySource, in[i].photometrySource) << i;
                }
            };
            EXPECT_GT(inNarrow.size(), 700u);
            std::vector<CatalogueStar> fromWide;
            std::vector<CatalogueStar> fromNarrow;
            expectFirst(inWide, wide, fromWide);
            expectFirst(inNarrow, narrow, fromNarrow);
            if (capacity >= inWide.size()) {
                std::vector<std::string> wideInNarrow;
                for (const CatalogueStar& s : fromWide) {
                    for (const CatalogueStar& t : inNarrow) {
                        if (t.identifier == s.identifier) {
                            wideInNarrow.push_back(s.identifier);
                            break;
                        }
                    }
                }
                ASSERT_EQ(wideInNarrow.size(), fromNarrow.size());
                for (std::size_t i = 0; i < fromNarrow.size(); ++i) {
                    EXPECT_EQ(fromNarrow[i].identifier, wideInNarrow[i]) << i;
                }
            }
        }
    }
}

TEST(FieldStars, EveryStarTakenLiesInItsBandsWindow) {
    // Points of the square and its margin at random, and just inside its
    // edges, with centres across 0h, south and north: each point's right
    // ascension lies in the window of any band of 0.2 degrees that holds its
    // declination. Beyond 80 degrees the window says nothing.
    const double edge = std::tan(kHalfField + kMotionMarginRad) * (1.0 - 1e-9);
    for (const SkyPoint centre : {SkyPoint{325.68, 43.59}, SkyPoint{0.001, -35.0},
                                  SkyPoint{359.999, 0.0}, SkyPoint{180.0, 79.0},
                                  SkyPoint{12.0, -78.9}}) {
        SCOPED_TRACE(testing::Message() << centre.raDeg << " " << centre.decDeg);
        FieldStars field(centre, kHalfField, 10, 0);
        Numbers numbers{11};
        int inWindows = 0;
        for (int n = 0; n < 20000; ++n) {
            double xi = (numbers.next() * 2.0 - 1.0) * edge;
            double eta = (numbers.next() * 2.0 - 1.0) * edge;
            if (n % 4 == 0) {
                xi = n % 8 == 0 ? edge : -edge;  // along the east and west edges
            }
            const SkyPoint p = placeAt(centre, xi, eta);
            const double bandLo = p.decDeg - numbers.next() * 0.2;
            double ra = 0.0;
            double half = 0.0;
            if (!field.raWindow(bandLo, bandLo + 0.2, ra, half)) {
                EXPECT_GT(std::max(std::fabs(bandLo), std::fabs(bandLo + 0.2)), 80.0);
                continue;
            }
            ++inWindows;
            double d = std::fabs(p.raDeg - ra);
            d = std::min(d, 360.0 - d);
            ASSERT_LE(d, half) << xi << " " << eta;
        }
        EXPECT_GT(inWindows, 10000);
    }
}

}  // namespace
}  // namespace makechart
