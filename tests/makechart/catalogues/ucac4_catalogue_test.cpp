// The UCAC4 reader on small zone files written in the catalogue's layout: the
// cone across zones and across 0h, with and without the index, the APASS and
// UCAC magnitudes, the motions and their supplement, a partial download, and
// the files it refuses.
#include "makechart/catalogues/ucac4_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "makechart/catalogues/sky_cone.h"
#include "makechart/field/field_stars.h"
#include "support/deep_catalogues.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;
using testing::Ucac4Layout;
using testing::Ucac4Star;

struct Collect : StarSink {
    std::vector<CatalogueStar> stars;
    void take(CatalogueStar& s) override { stars.push_back(s); }
};

std::vector<CatalogueStar> cone(Ucac4Catalogue& c, double ra, double dec, double r,
                                double faintest = 30.0) {
    Collect sink;
    c.readCone(ra, dec, r, faintest, sink);
    std::sort(
        sink.stars.begin(), sink.stars.end(),
        [](const CatalogueStar& a, const CatalogueStar& b) { return a.magnitude < b.magnitude; });
    return sink.stars;
}

// A field at 21h42m +43.6 (SS Cyg's) across the zones 668 and 669, with stars
// far along the same zones that a cone must not read.
std::vector<Ucac4Star> fieldStars() {
    std::vector<Ucac4Star> stars = {
        // APASS B and V: V is the magnitude, B-V the colour.
        {325.6800, 43.5900, 12.10, 12.95, 12.40, 5.0, -3.0},
        // No APASS: the UCAC model magnitude.
        {325.7000, 43.6100, 13.55, {}, {}, 0.0, 0.0},
        // Fast: its motion stands in the supplement.
        {325.6600, 43.5700, 14.20, 15.0, 14.60, 4100.0, -3200.0, true},
        // In the cone's RA range but outside the cone (its corner).
        {325.5500, 43.6800, 11.0, {}, 11.2},
        // Fainter than the limit the tests ask for.
        {325.6900, 43.6050, 16.8, {}, 16.9},
    };
    // Filler far away in RA in both zones: 2000 stars a cone should skip.
    for (int i = 0; i < 1000; ++i) {
        stars.push_back({10.0 + i * 0.2, 43.55, 15.0});
        stars.push_back({10.0 + i * 0.2 + 0.1, 43.65, 15.0});
    }
    return stars;
}

TEST(Ucac4Catalogue, ConeAcrossZonesWithAndWithoutIndex) {
    struct Case {
        const char* name;
        Ucac4Layout layout;
    };
    const Case cases[] = {
        {"index", {true, true, {}}},
        {"no index", {false, true, {}}},
        {"zone files in the folder itself", {false, false, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("ucac4");
        const std::vector<int> zones = testing::writeUcac4(folder.path(), fieldStars(), c.layout);
        EXPECT_EQ(zones, (std::vector<int>{668, 669}));
        Ucac4Catalogue catalogue(folder.path());
        EXPECT_EQ(catalogue.hasIndex(), c.layout.index);
        const std::vector<CatalogueStar> got = cone(catalogue, 325.68, 43.59, 0.1, 16.0);
        ASSERT_EQ(got.size(), 3u);
        // Placed to the milliarcsecond, at epoch 2000.0.
        EXPECT_NEAR(got[0].raDeg, 325.68, 1e-6);
        EXPECT_NEAR(got[0].decDeg, 43.59, 1e-6);
        EXPECT_DOUBLE_EQ(got[0].magnitude, 12.40);
        EXPECT_EQ(got[0].photometrySource, "APASS");
        ASSERT_TRUE(got[0].colourBV.has_value());
        EXPECT_NEAR(*got[0].colourBV, 0.55, 1e-9);
        EXPECT_NEAR(got[0].pmRaMas, 5.0, 1e-9);
        EXPECT_NEAR(got[0].pmDecMas, -3.0, 1e-9);
        EXPECT_DOUBLE_EQ(got[1].magnitude, 13.55);
        EXPECT_EQ(got[1].photometrySource, "UCAC4");
        EXPECT_FALSE(got[1].colourBV.has_value());
        // 410 mas a year does not fit the record: the supplement holds it.
        EXPECT_DOUBLE_EQ(got[2].magnitude, 14.60);
        EXPECT_NEAR(got[2].pmRaMas, 4100.0, 1e-9);
        EXPECT_NEAR(got[2].pmDecMas, -3200.0, 1e-9);
        // Only the records of the cone's RA range were read, not the 2000 others.
        EXPECT_LE(catalogue.recordsRead(), 10);
        EXPECT_EQ(got[0].source, StarSource::catalogue);
    }
}

TEST(Ucac4Catalogue, BinsOfTheIndexReadInPartGiveWhatTheSearchGives) {
    // Bins of 0.25 degrees crowded at their end, at their start, in their
    // middle, nearly empty and even, in two zones: cones whose edges fall
    // all through them give with the index what the search by RA gives, the
    // same stars in the same order from as many records, however far the
    // records stand from where an even spread would put them.
    std::vector<Ucac4Star> stars;
    std::uint32_t seed = 5;
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    const auto put = [&](int bin, double from, double to, int n) {
        for (int i = 0; i < n; ++i) {
            const double ra = (bin + from + (to - from) * next()) * 0.25;
            stars.push_back({ra, 43.41 + 0.38 * next(), 9.0 + 6.0 * next()});
        }
    };
    put(400, 0.95, 1.0, 600);
    put(401, 0.0, 1.0, 3);
    put(402, 0.0, 0.05, 600);
    put(403, 0.0, 1.0, 300);
    put(404, 0.45, 0.55, 600);
    put(405, 0.0, 0.02, 400);
    put(405, 0.98, 1.0, 400);
    put(406, 0.0, 1.0, 100);
    put(407, 0.0, 1.0, 100);
    TempFolder indexed("ucac4");
    TempFolder searched("ucac4");
    testing::writeUcac4(indexed.path(), stars, {true, true, {}});
    testing::writeUcac4(searched.path(), stars, {false, true, {}});
    for (double ra = 100.02; ra < 102.0; ra += 0.07) {
        SCOPED_TRACE(ra);
        Ucac4Catalogue withIndex(indexed.path());
        Ucac4Catalogue bySearch(searched.path());
        ASSERT_TRUE(withIndex.hasIndex());
        const std::vector<CatalogueStar> got = cone(withIndex, ra, 43.6, 0.15, 14.0);
        const std::vector<CatalogueStar> expected = cone(bySearch, ra, 43.6, 0.15, 14.0);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].raDeg, expected[i].raDeg) << i;
            EXPECT_EQ(got[i].decDeg, expected[i].decDeg) << i;
            EXPECT_EQ(got[i].magnitude, expected[i].magnitude) << i;
        }
        EXPECT_EQ(withIndex.recordsRead(), bySearch.recordsRead());
    }
}

TEST(Ucac4Catalogue, ConeAcrossZeroHoursAndAroundThePole) {
    TempFolder folder("ucac4");
    testing::writeUcac4(folder.path(), {{359.95, 20.1, 12.0},
                                        {0.05, 20.1, 12.5},
                                        {180.0, 20.1, 12.0},
                                        {10.0, 89.95, 11.0},
                                        {190.0, 89.95, 11.5},
                                        {100.0, 89.5, 11.5}});
    Ucac4Catalogue catalogue(folder.path());
    EXPECT_EQ(cone(catalogue, 0.0, 20.1, 0.2).size(), 2u);
    // The cone holds the pole: every RA of the zones it touches.
    EXPECT_EQ(cone(catalogue, 0.0, 90.0, 0.2).size(), 2u);
    EXPECT_EQ(cone(catalogue, 0.0, 90.0, 0.6).size(), 3u);
    // A centre that is not a number reads nothing (and no undefined range).
    EXPECT_TRUE(cone(catalogue, std::nan(""), 20.1, 0.2).empty());
    EXPECT_TRUE(cone(catalogue, 0.0, std::nan(""), 0.2).empty());
}

TEST(Ucac4Catalogue, MissingZoneFilesGiveOneWarningNamingThem) {
    TempFolder folder("ucac4");
    // A partial download: zone 669 is there, 667 and 668 are not, 670 is empty.
    testing::writeUcac4(folder.path(), {{325.68, 43.65, 12.0}}, {true, true, {670}});
    std::vector<std::string> warnings;
    Ucac4Catalogue catalogue(folder.path(), [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(catalogue.missingZones().size(), 898u);
    EXPECT_EQ(cone(catalogue, 325.68, 43.60, 0.25).size(), 1u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("z667-z668"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find("z669"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find("z670"), std::string::npos) << warnings[0];
    // A field whose zones are all there says nothing.
    warnings.clear();
    cone(catalogue, 325.68, 43.70, 0.05);
    EXPECT_TRUE(warnings.empty());
}

TEST(Ucac4Catalogue, IndexThatDoesNotFitIsLeftForTheSearch) {
    struct Case {
        const char* name;
        bool cutIndex;      // the index file cut short: refused on opening
        bool insertRecord;  // a record more in zone 668 before the field: the
                            // index's bins no longer fit, found at the cone
    };
    for (const Case& c : {Case{"cut index", true, false}, Case{"shifted zone", false, true}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder("ucac4");
        std::vector<Ucac4Star> stars = fieldStars();
        testing::writeUcac4(folder.path(), stars);
        if (c.cutIndex) {
            std::filesystem::resize_file(folder.path() / "u4i" / "u4index.unf", 1000);
        }
        if (c.insertRecord) {
            // The same zone written again with one star more at RA 100; the
            // index stays the old one.
            TempFolder other("ucac4");
            stars.push_back({100.0, 43.55, 15.0});
            testing::writeUcac4(other.path(), stars);
            std::filesystem::copy_file(other.path() / "u4b" / "z668",
                                       folder.path() / "u4b" / "z668",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::vector<std::string> warnings;
        Ucac4Catalogue catalogue(folder.path(),
                                 [&](const std::string& w) { warnings.push_back(w); });
        EXPECT_EQ(catalogue.hasIndex(), !c.cutIndex);
        EXPECT_EQ(cone(catalogue, 325.68, 43.59, 0.1, 16.0).size(), 3u);
        EXPECT_FALSE(catalogue.hasIndex());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("u4index.unf"), std::string::npos);
        if (c.insertRecord) {
            EXPECT_NE(warnings[0].find("z668"), std::string::npos) << warnings[0];
        }
    }
}

TEST(Ucac4Catalogue, RefusesWhatIsNotTheCatalogue) {
    TempFolder folder("ucac4");
    EXPECT_THROW(Ucac4Catalogue{folder.path()}, DataError);  // no zone file
    // Not whole records: refused, by name, when a cone needs it.
    folder.write("z100", std::string(100, 'x'));
    Ucac4Catalogue c(folder.path());
    try {
        cone(c, 10.0, -70.1, 0.05);
        FAIL() << "a zone file of 100 bytes was read";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("z100"), std::string::npos);
    }
}

// The reader fills one star for every record it hands on: a sink that takes
// the star away (as the field's collector does) must still get from each
// record only what that record holds, and the limit holds to the
// millimagnitude.
TEST(Ucac4Catalogue, EachStarHoldsOnlyItsOwnRecordAndTheLimitToTheMillimagnitude) {
    struct Moving : StarSink {
        std::vector<CatalogueStar> stars;
        void take(CatalogueStar& s) override { stars.push_back(std::move(s)); }
    };
    TempFolder folder("ucac4");
    // One zone, in RA order: each record after one that has what it lacks.
    testing::writeUcac4(folder.path(),
                        {// APASS B and V, a motion from the supplement.
                         {325.600, 43.59, 13.0, 14.1, 13.5, 4100.0, -3200.0, true},
                         // No magnitude at all, no motion.
                         {325.601, 43.59, 0.0},
                         // UCAC magnitude alone, its own small motion.
                         {325.602, 43.59, 14.0, {}, {}, 2.5, -1.5},
                         // APASS V without B.
                         {325.603, 43.59, 12.0, {}, 12.3},
                         // Just past the limit of 14.000 below.
                         {325.604, 43.59, 14.001}});
    Ucac4Catalogue catalogue(folder.path());
    Moving sink;
    catalogue.readCone(325.602, 43.59, 0.05, 14.0, sink);
    ASSERT_EQ(sink.stars.size(), 4u);
    const std::vector<CatalogueStar>& got = sink.stars;
    EXPECT_DOUBLE_EQ(got[0].magnitude, 13.5);
    EXPECT_EQ(got[0].photometrySource, "APASS");
    ASSERT_TRUE(got[0].colourBV.has_value());
    EXPECT_NEAR(*got[0].colourBV, 0.6, 1e-9);
    EXPECT_NEAR(got[0].pmRaMas, 4100.0, 1e-9);
    EXPECT_FALSE(got[1].hasMagnitude);
    EXPECT_EQ(got[1].photometrySource, "");
    EXPECT_FALSE(got[1].colourBV.has_value());
    EXPECT_EQ(got[1].pmRaMas, 0.0);
    EXPECT_EQ(got[1].pmDecMas, 0.0);
    EXPECT_DOUBLE_EQ(got[2].magnitude, 14.0);  // at the limit: kept
    EXPECT_EQ(got[2].photometrySource, "UCAC4");
    EXPECT_FALSE(got[2].colourBV.has_value());
    EXPECT_NEAR(got[2].pmRaMas, 2.5, 1e-9);
    EXPECT_NEAR(got[2].pmDecMas, -1.5, 1e-9);
    EXPECT_DOUBLE_EQ(got[3].magnitude, 12.3);
    EXPECT_EQ(got[3].photometrySource, "APASS");
    EXPECT_FALSE(got[3].colourBV.has_value());
    for (const CatalogueStar& s : got) {
        EXPECT_EQ(s.hip, 0);
        EXPECT_TRUE(s.identifier.empty());
        EXPECT_EQ(s.source, StarSource::catalogue);
    }
    // Limits between whole millimagnitudes, and one that is not a number
    // (nothing left out).
    const struct {
        double limit;
        std::size_t stars;
    } limits[] = {{13.9995, 3}, {14.0005, 4}, {14.001, 5}, {std::nan(""), 5}};
    for (const auto& l : limits) {
        SCOPED_TRACE(l.limit);
        Moving more;
        catalogue.readCone(325.602, 43.59, 0.05, l.limit, more);
        EXPECT_EQ(more.stars.size(), l.stars);
    }
}

namespace {

// A small generator of the tests' own, the same numbers on every machine.
struct Numbers {
    std::uint32_t seed;
    double next() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    }
};

// The point at a distance (degrees) and position angle from a centre.
std::pair<double, double> pointFrom(double ra0, double dec0, double distance, double angle) {
    const double r = M_PI / 180.0;
    const double d = distance * r;
    const double s = std::sin(dec0 * r) * std::cos(d) + std::cos(dec0 * r) * std::sin(d) * std::cos(angle);
    const double dec = std::asin(std::clamp(s, -1.0, 1.0));
    const double dRa = std::atan2(std::sin(angle) * std::sin(d) * std::cos(dec0 * r),
                                  std::cos(d) - std::sin(dec0 * r) * s);
    return {std::fmod(ra0 + dRa / r + 720.0, 360.0), dec / r};
}

}  // namespace

TEST(Ucac4Catalogue, EachZonesRangesHoldEveryPointOfTheCone) {
    // Points of cones across 0h, near and around the poles and of several
    // sizes, half at the edge (where the cone's plane test takes a hair
    // more): each point the cone and its ranges hold lies in the ranges of
    // any band of 0.2 degrees that holds its declination.
    const struct {
        double ra;
        double dec;
        double radius;
    } cones[] = {{325.68, 43.59, 0.5536}, {0.01, -20.0, 0.3},  {359.99, 60.0, 1.5},
                 {10.0, 79.5, 0.5536},    {200.0, -85.0, 2.5}, {45.0, 88.0, 1.0},
                 {120.0, 0.0, 0.05},      {300.0, -30.0, 1.99}};
    for (const auto& c : cones) {
        SCOPED_TRACE(::testing::Message() << c.ra << " " << c.dec << " " << c.radius);
        const SkyCone cone(c.ra, c.dec, c.radius);
        RaRangeList all;
        for (const SkyCone::RaRange& r : cone.raRanges()) {
            all.at[static_cast<std::size_t>(all.count++)] = r;
        }
        Numbers numbers{5};
        int held = 0;
        for (int n = 0; n < 20000; ++n) {
            const double distance = c.radius * (n % 2 ? numbers.next() : 0.9995 + 0.0017 * numbers.next());
            const auto [ra, dec] = pointFrom(c.ra, c.dec, distance, numbers.next() * 2.0 * M_PI);
            const auto inRanges = [&](const RaRangeList& ranges) {
                bool in = false;
                for (int i = 0; i < ranges.count; ++i) {
                    in = in || (ra >= ranges.at[static_cast<std::size_t>(i)].lo &&
                                ra <= ranges.at[static_cast<std::size_t>(i)].hi);
                }
                return in;
            };
            if (!cone.contains(ra, dec) || !inRanges(all)) {
                continue;
            }
            ++held;
            const double lo = dec - numbers.next() * 0.2;
            const RaRangeList ranges =
                raRangesWithin(all, cone.raDeg(), cone.raHalfWidthInBand(lo, lo + 0.2));
            ASSERT_TRUE(inRanges(ranges)) << ra << " " << dec << " at " << distance;
        }
        EXPECT_GT(held, 10000);
        // A band the cone does not reach has no range.
        EXPECT_EQ(raRangesWithin(all, cone.raDeg(),
                                 cone.raHalfWidthInBand(c.dec - c.radius - 0.3, c.dec - c.radius - 0.1))
                      .count,
                  c.dec - c.radius - 0.1 < -90.0 ? all.count : 0);
    }
}

TEST(Ucac4Catalogue, AFieldsWindowLeavesItsStarsAsTheWholeConeGivesThem) {
    // Dense stars about fields across 0h, south, north and near the pole
    // (where the window says nothing), many at the square's edges: read
    // into a field's collector with its window, and read whole and then
    // given to one, the field holds the same stars in the same order, and
    // as many are left out; with the whole room for motion, and with a
    // margin of 6" as a J2000 chart takes. The window reads fewer records.
    const double half = 15.0 / 60.0 * M_PI / 180.0;
    const double radius = std::atan(std::sqrt(2.0) * std::tan(half)) * 180.0 / M_PI + 0.2;
    const double edge = std::tan(half + kMotionMarginRad);
    const double narrowEdge = std::tan(half + 6.0 / 3600.0 * M_PI / 180.0);
    for (const auto [ra0, dec0] : {std::pair{0.05, -20.3}, std::pair{359.9, 61.0},
                                   std::pair{325.68, 43.59}, std::pair{100.0, 79.3},
                                   std::pair{10.0, 86.0}}) {
        SCOPED_TRACE(::testing::Message() << ra0 << " " << dec0);
        std::vector<Ucac4Star> stars;
        Numbers numbers{3};
        const double dec0r = dec0 * M_PI / 180.0;
        for (int n = 0; n < 6000; ++n) {
            double xi = (numbers.next() * 2.0 - 1.0) * edge * 1.3;
            const double eta = (numbers.next() * 2.0 - 1.0) * edge * 1.3;
            if (n % 3 == 0) {
                // At the east and west edges, of the whole room or the narrow margin.
                xi = (n % 2 ? 1.0 : -1.0) * (n % 4 < 2 ? edge : narrowEdge) *
                     (n % 5 < 2 ? 1.0 - 1e-7 : 1.0 + 1e-7);
            }
            const double denom = std::cos(dec0r) - eta * std::sin(dec0r);
            const double ra = std::fmod(ra0 + std::atan2(xi, denom) * 180.0 / M_PI + 360.0, 360.0);
            const double dec = std::atan2(std::sin(dec0r) + eta * std::cos(dec0r), std::hypot(xi, denom));
            stars.push_back({ra, dec * 180.0 / M_PI, 0.0, {}, 10.0 + std::floor(numbers.next() * 60.0) / 10.0});
        }
        TempFolder folder("ucac4");
        testing::writeUcac4(folder.path(), stars);
        for (const auto [capacity, margin] :
             {std::pair{std::size_t{20000}, kMotionMarginRad}, std::pair{std::size_t{400}, kMotionMarginRad},
              std::pair{std::size_t{20000}, 6.0 / 3600.0 * M_PI / 180.0},
              std::pair{std::size_t{400}, 6.0 / 3600.0 * M_PI / 180.0}}) {
            SCOPED_TRACE(::testing::Message() << capacity << " " << margin);
            Ucac4Catalogue windowed(folder.path());
            FieldStars direct({ra0, dec0}, half, capacity, 0, margin);
            windowed.readCone(ra0, dec0, radius, 20.0, direct);
            Ucac4Catalogue whole(folder.path());
            Collect all;
            whole.readCone(ra0, dec0, radius, 20.0, all);
            FieldStars after({ra0, dec0}, half, capacity, 0, margin);
            for (CatalogueStar& s : all.stars) {
                after.take(s);
            }
            EXPECT_EQ(direct.leftOut(), after.leftOut());
            const std::vector<CatalogueStar> got = direct.takeStars();
            const std::vector<CatalogueStar> expected = after.takeStars();
            ASSERT_EQ(got.size(), expected.size());
            EXPECT_GT(got.size(), 50u);
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].raDeg, expected[i].raDeg) << i;
                EXPECT_EQ(got[i].decDeg, expected[i].decDeg) << i;
            }
            if (dec0 < 80.0) {
                EXPECT_LT(windowed.recordsRead(), whole.recordsRead());
            }
        }
    }
}

TEST(Ucac4Catalogue, ZoneOfDeclination) {
    EXPECT_EQ(ucac4Zone(-90.0), 1);
    EXPECT_EQ(ucac4Zone(-89.81), 1);
    EXPECT_EQ(ucac4Zone(-89.8), 2);
    EXPECT_EQ(ucac4Zone(0.0), 451);
    EXPECT_EQ(ucac4Zone(43.59), 668);
    EXPECT_EQ(ucac4Zone(90.0), 900);
    EXPECT_EQ(ucac4Zone(std::nan("")), 1);
}

}  // namespace
}  // namespace makechart
