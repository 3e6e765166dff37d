// The errata of fast stars: the built-in list reads, a star is moved only
// when the package's position is more than 5" from the list's, and with the
// installed package 61 Cyg A stands where it should beside 61 Cyg B.
#include "makechart/catalogues/hipparcos_errata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/stellarium_catalogue.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;

// Separation (arcseconds) and position angle (degrees east of north) of b
// from a.
void separation(const CatalogueStar& a, const CatalogueStar& b, double& arcsec, double& pa) {
    const double d = M_PI / 180.0;
    const double dra = (b.raDeg - a.raDeg) * d;
    const double x = std::cos(b.decDeg * d) * std::sin(dra);
    const double y = std::cos(a.decDeg * d) * std::sin(b.decDeg * d) -
                     std::sin(a.decDeg * d) * std::cos(b.decDeg * d) * std::cos(dra);
    const Vec3 u = unitVector(a.raDeg, a.decDeg);
    const Vec3 v = unitVector(b.raDeg, b.decDeg);
    const Vec3 c = cross(u, v);
    arcsec = std::atan2(std::sqrt(dot(c, c)), dot(u, v)) / d * 3600.0;
    pa = std::fmod(std::atan2(x, y) / d + 360.0, 360.0);
}

TEST(HipparcosErrata, TheBuiltInListNamesTheSixFastStars) {
    const std::vector<PositionErratum>& errata = hipparcosErrata();
    std::set<std::int32_t> hips;
    for (const PositionErratum& e : errata) {
        hips.insert(e.hip);
        EXPECT_FALSE(e.name.empty()) << e.hip;
        EXPECT_TRUE(e.catalogue == "HIP1997" || e.catalogue == "HIP2007") << e.hip;
    }
    EXPECT_EQ(hips, (std::set<std::int32_t>{104214, 57939, 114046, 19849, 8102, 3821}));
    const PositionErratum& a = errata.front();
    EXPECT_EQ(a.name, "61 Cyg A");
    EXPECT_NEAR(a.raDeg, (21 + 6 / 60.0 + 53.9434 / 3600.0) * 15.0, 1e-9);
    EXPECT_NEAR(a.decDeg, 38 + 44 / 60.0 + 57.898 / 3600.0, 1e-9);
}

TEST(HipparcosErrata, BadLinesAreRefusedByNumber) {
    EXPECT_EQ(parsePositionErrata("# only a comment\n\n   \n").size(), 0u);
    for (const char* bad : {"x12 21 06 53.9 +38 44 57.9 HIP1997 name\n",
                            "# c\n104214 21 06 53.9 +38 44 HIP1997 name\n",
                            "104214 25 06 53.9 +38 44 57.9 HIP1997 name\n",
                            "104214 21 06 53.9 +98 44 57.9 HIP1997 name\n"}) {
        EXPECT_THROW(parsePositionErrata(bad), DataError) << bad;
    }
    try {
        parsePositionErrata("# c\n1 00 00 00 +00 00 00 X a\nbad\n");
        FAIL();
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

TEST(HipparcosErrata, MovedOnlyBeyondFiveArcseconds) {
    const std::vector<PositionErratum> errata =
        parsePositionErrata("42 01 00 00 +10 00 00 HIP1997 test star\n");
    const double ra = 15.0;
    const double dec = 10.0;
    struct Case {
        std::int32_t hip;
        double offsetArcsec;
        bool moved;
    };
    for (const Case& c : {Case{42, 44.0, true}, Case{42, 5.5, true}, Case{42, 4.5, false},
                          Case{43, 44.0, false}, Case{0, 44.0, false}}) {
        CatalogueStar s;
        s.hip = c.hip;
        s.raDeg = ra;
        s.decDeg = dec + c.offsetArcsec / 3600.0;
        EXPECT_EQ(correctPosition(s, errata), c.moved) << c.hip << " " << c.offsetArcsec;
        EXPECT_NEAR(s.decDeg, c.moved ? dec : dec + c.offsetArcsec / 3600.0, 1e-12);
    }
}

TEST(HipparcosErrata, SixtyOneCygniAStandsBesideB) {
    REQUIRE_INSTALLED_STARS();
    StellariumCatalogue catalogue(installedStars(), "");
    CatalogueStar a;
    CatalogueStar b;
    ASSERT_TRUE(catalogue.findHip(104214, a));
    ASSERT_TRUE(catalogue.findHip(104217, b));
    // In 2000 B stood 30.7" from A at position angle 150 degrees; the
    // package's own A, near its 1991 place, is 44" from its 2000 one.
    double arcsec = 0.0;
    double pa = 0.0;
    separation(a, b, arcsec, pa);
    EXPECT_NEAR(arcsec, 30.7, 0.5);
    EXPECT_NEAR(pa, 150.0, 1.5);
    // The same star read from the zones of a field is moved as well.
    std::vector<CatalogueStar> field = catalogue.starsInCone(a.raDeg, a.decDeg, 0.05, 7.0);
    bool found = false;
    for (const CatalogueStar& s : field) {
        if (s.hip == 104214) {
            found = true;
            EXPECT_NEAR(s.raDeg, a.raDeg, 1e-9);
            EXPECT_NEAR(s.decDeg, a.decDeg, 1e-9);
        }
    }
    EXPECT_TRUE(found);
    // Every star of the list lands within 5" of its corrected place.
    for (const PositionErratum& e : hipparcosErrata()) {
        CatalogueStar s;
        ASSERT_TRUE(catalogue.findHip(e.hip, s)) << e.name;
        CatalogueStar listed;
        listed.raDeg = e.raDeg;
        listed.decDeg = e.decDeg;
        double off = 0.0;
        double angle = 0.0;
        separation(s, listed, off, angle);
        EXPECT_LT(off, kErratumArcsec) << e.name;
    }
}

}  // namespace
}  // namespace makechart
