// The UCAC4 reader on small zone files written in the catalogue's layout: the
// cone across zones and across 0h, with and without the index, the APASS and
// UCAC magnitudes, the motions and their supplement, a partial download, and
// the files it refuses.
#include "makechart/catalogues/ucac4_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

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
