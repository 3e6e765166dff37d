// The Tycho-2 reader on lines written in the catalogue's fixed columns: V and
// B-V from BT and VT, the positions at epoch 2000.0 (mean, observed, and the
// supplement's moved from 1991.25), the region index, and the refusals.
#include "makechart/catalogues/tycho2_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "makechart/catalogues/sky_cone.h"
#include "support/deep_catalogues.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::TempFolder;
using testing::Tycho2Star;

struct Collect : StarSink {
    std::vector<CatalogueStar> stars;
    void take(CatalogueStar& s) override { stars.push_back(s); }
};

Tycho2Star tyc(int n, double ra, double dec, std::optional<double> bt, std::optional<double> vt,
               double pmRa = 0.0, double pmDec = 0.0, int hip = 0) {
    Tycho2Star s;
    s.tyc1 = 3190;
    s.tyc2 = n;
    s.raDeg = ra;
    s.decDeg = dec;
    s.bt = bt;
    s.vt = vt;
    s.pmRaMas = pmRa;
    s.pmDecMas = pmDec;
    s.hip = hip;
    return s;
}

TEST(Tycho2Catalogue, JohnsonPhotometryFromBtAndVt) {
    struct Case {
        std::optional<double> bt;
        std::optional<double> vt;
        double v;
        std::optional<double> bv;
        const char* source;
    };
    const Case cases[] = {
        {11.000, 10.000, 10.000 - 0.090, 0.850, "Tycho-2"},
        {9.500, 9.700, 9.700 + 0.018, -0.170, "Tycho-2"},
        {{}, 11.800, 11.800, {}, "Tycho-2"},
        {12.600, {}, 12.600, {}, "Tycho-2 BT"},
    };
    for (const Case& c : cases) {
        CatalogueStar s;
        ASSERT_TRUE(tycho2MainStar(testing::tycho2MainLine(tyc(1, 325.5, 43.5, c.bt, c.vt)), s));
        EXPECT_NEAR(s.magnitude, c.v, 1e-9);
        EXPECT_EQ(s.colourBV.has_value(), c.bv.has_value());
        if (c.bv) {
            EXPECT_NEAR(*s.colourBV, *c.bv, 1e-9);
        }
        EXPECT_EQ(s.photometrySource, c.source);
    }
    // Neither magnitude: no star.
    CatalogueStar s;
    EXPECT_FALSE(tycho2MainStar(testing::tycho2MainLine(tyc(1, 325.5, 43.5, {}, {})), s));
}

TEST(Tycho2Catalogue, PositionsAtEpoch2000) {
    // The mean position is at 2000.0 already, with its motion and HIP number.
    CatalogueStar s;
    ASSERT_TRUE(tycho2MainStar(
        testing::tycho2MainLine(tyc(7, 325.67866, 43.58614, 12.1, 11.4, 250.0, -120.5, 107000)),
        s));
    EXPECT_NEAR(s.raDeg, 325.67866, 1e-8);
    EXPECT_NEAR(s.decDeg, 43.58614, 1e-8);
    EXPECT_DOUBLE_EQ(s.pmRaMas, 250.0);
    EXPECT_DOUBLE_EQ(s.pmDecMas, -120.5);
    EXPECT_EQ(s.hip, 107000);
    EXPECT_EQ(s.source, StarSource::hipparcos);
    // No mean position ('X'): the observed one.
    Tycho2Star x = tyc(8, 10.25, -5.5, 12.0, 11.5);
    x.noMeanPosition = true;
    ASSERT_TRUE(tycho2MainStar(testing::tycho2MainLine(x), s));
    EXPECT_NEAR(s.raDeg, 10.25, 1e-8);
    EXPECT_NEAR(s.decDeg, -5.5, 1e-8);
    EXPECT_EQ(s.pmRaMas, 0.0);
    // The supplement's position, at 1991.25, moved along its motion to 2000.0:
    // within 10 milliarcseconds of where the star is then.
    const Tycho2Star fast = tyc(9, 200.5, 60.0, {}, 6.5, 2000.0, -1500.0, 65000);
    ASSERT_TRUE(tycho2SupplementStar(testing::tycho2SupplementLine(fast), s));
    EXPECT_LT(separationArcsec(s.raDeg, s.decDeg, 200.5, 60.0), 0.01);
    EXPECT_EQ(s.hip, 65000);
    EXPECT_DOUBLE_EQ(s.magnitude, 6.5);
    // 'H': the Hipparcos magnitude stands for V.
    ASSERT_TRUE(tycho2SupplementStar(testing::tycho2SupplementLine(fast, 'H'), s));
    EXPECT_EQ(s.photometrySource, "Hipparcos");
}

TEST(Tycho2Catalogue, ConeThroughTheRegionIndexAndWithout) {
    // Regions of 10 stars along the equator, 1 degree apart, and one supplement
    // star in the field.
    std::vector<Tycho2Star> main;
    for (int i = 0; i < 100; ++i) {
        main.push_back(tyc(i + 1, 100.0 + i * 1.0, 0.05 * (i % 3), 11.0, 10.5));
    }
    const std::vector<Tycho2Star> supplement = {tyc(500, 150.2, 0.1, {}, 9.0, 10.0, 10.0)};
    for (const int regionSize : {10, 0}) {
        SCOPED_TRACE(regionSize);
        TempFolder folder("tycho2");
        testing::writeTycho2(folder.path(), main, supplement, regionSize);
        Tycho2Catalogue catalogue(folder.path());
        EXPECT_EQ(catalogue.hasIndex(), regionSize > 0);
        Collect sink;
        catalogue.readCone(150.0, 0.0, 0.5, 20.0, sink);
        ASSERT_EQ(sink.stars.size(), 2u);
        std::sort(sink.stars.begin(), sink.stars.end(),
                  [](const CatalogueStar& a, const CatalogueStar& b) { return a.raDeg < b.raDeg; });
        EXPECT_NEAR(sink.stars[0].raDeg, 150.0, 1e-8);
        EXPECT_NEAR(sink.stars[1].raDeg, 150.2, 1e-6);
        // With the index only the region of the field is read.
        EXPECT_LE(catalogue.linesRead(), regionSize > 0 ? 11 : 101);
        // The limit.
        Collect bright;
        catalogue.readCone(150.0, 0.0, 0.5, 9.5, bright);
        EXPECT_EQ(bright.stars.size(), 1u);
    }
}

TEST(Tycho2Catalogue, LineEndsAndRefusals) {
    TempFolder folder("tycho2");
    // LF line ends read as well as CR LF.
    const std::string line = testing::tycho2MainLine(tyc(1, 10.0, 10.0, 10.0, 9.0));
    folder.write("tyc2.dat", line + "\n" + line + "\n");
    Tycho2Catalogue lf(folder.path());
    Collect sink;
    lf.readCone(10.0, 10.0, 0.1, 20.0, sink);
    EXPECT_EQ(sink.stars.size(), 2u);
    // A line cut short is not the catalogue; the message names the file.
    folder.write("tyc2.dat", line + "\n" + line.substr(0, 100) + "\n");
    try {
        Tycho2Catalogue cut(folder.path());
        FAIL() << "a cut line was taken";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("tyc2.dat"), std::string::npos);
    }
    TempFolder empty("tycho2");
    EXPECT_THROW(Tycho2Catalogue{empty.path()}, DataError);
}

}  // namespace
}  // namespace makechart
