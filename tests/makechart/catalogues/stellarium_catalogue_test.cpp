// The star catalogue reader on the installed data package: bright stars where
// the Hipparcos catalogue puts them, every star inside its zone, the cone search
// against a full scan, and damaged or foreign files refused with their name.
#include "makechart/catalogues/stellarium_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/variable_table.h"
#include "makechart/field/angles.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;
using testing::TempFolder;

double separationArcsec(double ra1, double dec1, double ra2, double dec2) {
    const Vec3 u = unitVector(ra1, dec1);
    const Vec3 v = unitVector(ra2, dec2);
    const Vec3 c = cross(u, v);
    return std::atan2(std::sqrt(dot(c, c)), dot(u, v)) * 180.0 / M_PI * 3600.0;
}

std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// J2000 positions (ICRS, epoch 2000.0) and V magnitudes as published.
struct BrightStar {
    const char* name;
    std::int32_t hip;
    const char* ra;
    const char* dec;
    double v;
    const char* legend;
};

const BrightStar kBright[] = {
    {"Polaris", 11767, "02 31 49.095", "+89 15 50.79", 1.98, "HD 8890"},
    {"Vega", 91262, "18 36 56.336", "+38 47 01.28", 0.03, "HD 172167"},
    {"Betelgeuse", 27989, "05 55 10.305", "+07 24 25.43", 0.42, "HD 39801"},
};

TEST(StellariumCatalogue, BrightStarsAtTheirPublishedPlaces) {
    REQUIRE_INSTALLED_STARS();
    StellariumCatalogue catalogue(installedStars(), "");
    for (const BrightStar& b : kBright) {
        const double ra = *parseRightAscension(b.ra);
        const double dec = *parseDeclination(b.dec);
        CatalogueStar star;
        ASSERT_TRUE(catalogue.findHip(b.hip, star)) << b.name;
        EXPECT_LT(separationArcsec(star.raDeg, star.decDeg, ra, dec), 1.0) << b.name;
        EXPECT_NEAR(star.magnitude, b.v, 0.1) << b.name;
        EXPECT_EQ(star.identifier, b.legend) << b.name;
        // The cone search finds it too, as the brightest star near it.
        const std::vector<CatalogueStar> cone = catalogue.starsInCone(ra, dec, 0.1, 10.5);
        ASSERT_FALSE(cone.empty()) << b.name;
        const auto brightest = std::min_element(cone.begin(), cone.end(),
                                                [](const CatalogueStar& a, const CatalogueStar& c) {
                                                    return a.magnitude < c.magnitude;
                                                });
        EXPECT_EQ(brightest->hip, b.hip) << b.name;
    }
    // Vega's published proper motion.
    CatalogueStar vega;
    ASSERT_TRUE(catalogue.findHip(91262, vega));
    EXPECT_NEAR(vega.pmRaMas, 200.94, 0.01);
    EXPECT_NEAR(vega.pmDecMas, 286.23, 0.01);
    EXPECT_DOUBLE_EQ(catalogue.faintestMagnitude(), 10.5);
}

TEST(StellariumCatalogue, EveryStarLiesInItsZoneAndTheConeSearchMissesNone) {
    REQUIRE_INSTALLED_STARS();
    StellariumCatalogue catalogue(installedStars(), "");
    ASSERT_EQ(catalogue.files().size(), 4u);
    long long total = 0;
    for (const StarZoneFile& file : catalogue.files()) {
        const ZoneLevel& grid = catalogue.grid(file.level());
        for (std::size_t z = 0; z < grid.zones.size(); ++z) {
            std::vector<CatalogueStar> stars;
            file.readZone(z, grid, 99.0, stars);
            const auto& c = grid.zones[z].corners;
            for (const CatalogueStar& s : stars) {
                const Vec3 u = unitVector(s.raDeg, s.decDeg);
                ASSERT_GE(dot(cross(c[0], c[1]), u), -1e-9) << file.path() << " zone " << z;
                ASSERT_GE(dot(cross(c[1], c[2]), u), -1e-9) << file.path() << " zone " << z;
                ASSERT_GE(dot(cross(c[2], c[0]), u), -1e-9) << file.path() << " zone " << z;
            }
            total += static_cast<long long>(stars.size());
        }
    }
    EXPECT_GT(total, 600000);

    // A cone across zone corners near the celestial pole, against a full scan
    // of the faintest file.
    const StarZoneFile& faint = catalogue.files().back();
    std::vector<CatalogueStar> all;
    faint.readAll(catalogue.grid(faint.level()), all);
    const double ra = 45.0;
    const double dec = 88.0;
    std::size_t expected = 0;
    for (const CatalogueStar& s : all) {
        expected += separationArcsec(s.raDeg, s.decDeg, ra, dec) <= 3.0 * 3600.0 ? 1 : 0;
    }
    std::size_t found = 0;
    for (const CatalogueStar& s : catalogue.starsInCone(ra, dec, 3.0, 99.0)) {
        found +=
            s.magnitude >= faint.brightestMagnitude() && s.source == StarSource::catalogue ? 1 : 0;
    }
    EXPECT_GT(expected, 100u);
    EXPECT_EQ(found, expected);
}

// Each file's cone search against a scan of every star of the zones about the
// cone, for cones small and large, about zone centres and corners, at the
// poles and across 0h: every star plainly inside is found, none plainly
// outside is.
TEST(StellariumCatalogue, ConeSearchOfEachFileFindsWhatAScanFinds) {
    REQUIRE_INSTALLED_STARS();
    StellariumCatalogue catalogue(installedStars(), "");
    struct Cone {
        double ra;
        double dec;
        double radiusDeg;
    };
    std::vector<Cone> cones = {{325.67866, 43.58614, 0.55}, {0.01, 20.0, 1.2},  {359.99, -30.0, 0.3},
                               {45.0, 89.99, 0.7},          {200.0, -89.9, 2.0}, {83.8, -5.4, 8.0},
                               {101.3, -16.7, 0.05}};
    // About a corner and the centre of zones of each level.
    for (int level = 0; level <= 3; ++level) {
        for (const std::size_t z : {std::size_t{5}, std::size_t{17}}) {
            const Zone zone = zoneGeometry(level, z);
            for (const auto& [at, radiusDeg] : {std::pair(zone.corners[0], 0.4),
                                                 std::pair(zone.centre, 3.0)}) {
                double ra = 0.0;
                double dec = 0.0;
                toRaDec(at, ra, dec);
                cones.push_back({ra, dec, radiusDeg});
            }
        }
    }
    for (const StarZoneFile& file : catalogue.files()) {
        const ZoneLevel& grid = catalogue.grid(file.level());
        for (const Cone& c : cones) {
            const Vec3 target = unitVector(c.ra, c.dec);
            const double radius = c.radiusDeg * M_PI / 180.0;
            // The scan: every star of the zones reaching a wider cone.
            std::vector<CatalogueStar> all;
            for (const std::size_t z : zonesNear(file.level(), target, 1.5 * radius + 0.01)) {
                file.readZone(z, grid, 99.0, all);
            }
            std::vector<Vec3> places;
            places.reserve(all.size());
            for (const CatalogueStar& s : all) {
                places.push_back(unitVector(s.raDeg, s.decDeg));
            }
            const StarZoneFile::Cone cone{target, std::cos(radius), 99.0};
            std::vector<std::pair<double, double>> found;
            file.readZones(zonesNear(file.level(), target, radius), grid.largestOffset, cone,
                           [&found](CatalogueStar& s) { found.emplace_back(s.raDeg, s.decDeg); });
            std::sort(found.begin(), found.end());
            const double plainlyInside = std::cos(radius * (1.0 - 1e-7));
            const double plainlyOutside = std::cos(radius * (1.0 + 1e-7));
            std::size_t inside = 0;
            for (std::size_t k = 0; k < all.size(); ++k) {
                const CatalogueStar& s = all[k];
                const double along = dot(places[k], target);
                if (along > plainlyInside) {
                    ++inside;
                    ASSERT_TRUE(std::binary_search(found.begin(), found.end(),
                                                   std::pair(s.raDeg, s.decDeg)))
                        << file.path() << " cone " << c.ra << " " << c.dec << " " << c.radiusDeg
                        << ": star at "
                        << separationArcsec(s.raDeg, s.decDeg, c.ra, c.dec) / 3600.0;
                } else if (along < plainlyOutside) {
                    ASSERT_FALSE(std::binary_search(found.begin(), found.end(),
                                                    std::pair(s.raDeg, s.decDeg)))
                        << file.path() << " cone " << c.ra << " " << c.dec;
                }
            }
            EXPECT_LE(inside, found.size());
        }
    }
}

TEST(StellariumCatalogue, DamagedAndForeignFilesRefusedByName) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("stars");
    const std::string good = fileBytes(installedStars() / "stars_0_0v0_8.cat");
    ASSERT_GT(good.size(), 1000u);
    std::string wrongVersion = good;
    wrongVersion[8] = 1;  // major version 1
    std::string wrongType = good;
    wrongType[4] = 1;  // says 10-byte records, named as 28-byte ones
    std::string wrongSteps = good;
    wrongSteps[28] = 0;
    wrongSteps[29] = 0;
    // A header field set to a value, little-endian, at its byte offset.
    auto withField = [&](std::size_t offset, std::uint32_t value) {
        std::string bytes = good;
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        // Levels that read as negative numbers when taken as signed, and the
        // first level past the largest.
        {"stars_0_0v0_8.cat", withField(16, 0x8000000Du), "zone level 2147483661 out of range"},
        {"stars_0_0v0_8.cat", withField(16, 0x80000014u), "zone level 2147483668 out of range"},
        {"stars_0_0v0_8.cat", withField(16, 9), "zone level 9 out of range"},
        {"stars_0_0v0_8.cat", withField(16, 0xFFFFFFFFu), "zone level 4294967295 out of range"},
        {"stars_0_0v0_8.cat", withField(20, 0x80000000u), "magnitude scale"},
        {"stars_0_0v0_8.cat", withField(20, 0xFFFFEC77u), "magnitude scale"},  // -5001
        {"stars_0_0v0_8.cat", withField(24, 0xFFFFFFFFu), "magnitude scale"},
        {"stars_0_0v0_8.cat", withField(24, 0), "magnitude scale"},
        {"stars_0_0v0_8.cat", withField(28, 0xFFFFFFFFu), "magnitude scale"},
        {"stars_0_0v0_8.cat", withField(28, 257), "magnitude scale"},
        {"stars_0_0v0_8.cat", withField(4, 0x80000001u), "unknown star record type"},
        {"stars_0_0v0_8.cat", withField(8, 0x80000000u), "version"},
        {"stars_0_0v0_8.cat", good.substr(0, good.size() - 3), "size"},
        {"stars_0_0v0_8.cat", good.substr(0, 20), "header"},
        {"stars_0_0v0_8.cat", good.substr(0, 60), "zone table"},
        {"stars_0_0v0_8.cat", good + "x", "size"},
        {"stars_0_0v0_8.cat", "\x89PNG\r\n\x1a\n" + std::string(200, '\0'), "magic"},
        {"stars_0_0v0_8.cat", wrongVersion, "version"},
        {"stars_0_0v0_8.cat", wrongType, "unlike its name"},
        {"stars_0_0v0_8.cat", wrongSteps, "magnitude scale"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path p = folder.write(c.name, c.bytes);
        try {
            StarZoneFile file(p);
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const DataError& e) {
            const std::string line = e.what();
            EXPECT_NE(line.find(p.string()), std::string::npos) << line;
            EXPECT_NE(line.find(c.why), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
    }
    // A damaged file in the user's folder stops the catalogue from opening.
    folder.write("stars_0_0v0_8.cat", good.substr(0, good.size() - 28));
    EXPECT_THROW(StellariumCatalogue(installedStars(), folder.path()), DataError);
}

// One descent finds at every level the zones the level's own search finds:
// at the poles, on the faces' edges and corners, small and wide cones.
TEST(GeodesicGrid, ZonesOfEveryLevelInOneDescentAreEachLevelsOwn) {
    const double places[][2] = {{0.0, 90.0},  {180.0, -90.0}, {6.00792, 38.57704}, {0.0, 0.0},
                                {72.0, 26.57}, {359.99, -0.01}, {123.4, -58.3}, {300.0, 10.0}};
    for (const auto& place : places) {
        for (const double radiusDeg : {0.05, 0.92, 3.0, 25.0}) {
            const Vec3 target = unitVector(place[0], place[1]);
            const double radius = radiusDeg * M_PI / 180.0;
            const auto each = zonesNearEachLevel(kMaxZoneLevel, target, radius);
            ASSERT_EQ(each.size(), static_cast<std::size_t>(kMaxZoneLevel) + 1);
            for (int level = 0; level <= kMaxZoneLevel; ++level) {
                EXPECT_EQ(each[static_cast<std::size_t>(level)], zonesNear(level, target, radius))
                    << place[0] << " " << place[1] << " " << radiusDeg << " level " << level;
            }
        }
    }
}

// Only names of the zone files' form are opened: stars_, the catalogue's
// number (up to three digits), one digit of record type, v, the version's two
// numbers and .cat, nothing before or after.
TEST(StellariumCatalogue, OpensOnlyFilesNamedAsZoneFiles) {
    REQUIRE_INSTALLED_STARS();
    TempFolder folder("zone-names");
    const std::string good = fileBytes(installedStars() / "stars_0_0v0_8.cat");
    for (const char* name :
         {"stars_0_0v0_8.cat", "stars_005_0v0_8.cat", "stars_1_0v0_8.cat~", "stars_1_0v0_8.cat.bak",
          "xstars_2_0v0_8.cat", "stars_3_00v0_8.cat", "stars_4_0v_8.cat", "stars_1234_0v0_8.cat",
          "stars_6_0v0_8.CAT", "stars_7_0v0_8x.cat", "stars__0v0_8.cat", "stars_9_0v0_8cat"}) {
        folder.write(name, good);
    }
    StellariumCatalogue catalogue(folder.path(), "");
    std::vector<std::string> opened;
    for (const StarZoneFile& f : catalogue.files()) {
        opened.push_back(f.path().filename().string());
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"stars_0_0v0_8.cat", "stars_005_0v0_8.cat"}));
}

// The faint star files (6-byte records without motion) are not in Debian's
// package; a small one made here: level 0, two stars in zone 0.
TEST(StellariumCatalogue, SixByteRecordsOfTheFaintFiles) {
    TempFolder folder("faint");
    std::string bytes;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    // magic, type 2, version 0.1, level 0, magnitudes 12.000 + 1.500 in 30 steps
    for (std::uint32_t v : {0x835f040au, 2u, 0u, 1u, 0u, 12000u, 1500u, 30u}) {
        put32(v);
    }
    put32(2);
    for (int z = 1; z < 20; ++z) {
        put32(0);
    }
    // x0:18 x1:18 B-V:7 mag:5, low bit first.
    auto record = [&](std::int32_t x0, std::int32_t x1, std::uint32_t mag) {
        const std::uint64_t bits = (static_cast<std::uint64_t>(x0) & 0x3ffff) |
                                   ((static_cast<std::uint64_t>(x1) & 0x3ffff) << 18) |
                                   (static_cast<std::uint64_t>(mag & 31) << 43);
        for (int i = 0; i < 6; ++i) {
            bytes += static_cast<char>((bits >> (8 * i)) & 0xff);
        }
    };
    record(0, 0, 3);
    record(-100000, 100000, 30);
    const StarZoneFile file(folder.write("stars_5_2v0_1.cat", bytes));
    EXPECT_EQ(file.starCount(), 2);
    EXPECT_DOUBLE_EQ(file.faintestMagnitude(), 13.5);
    const ZoneLevel grid = makeZoneLevel(0);
    std::vector<CatalogueStar> stars;
    file.readZone(0, grid, 99.0, stars);
    ASSERT_EQ(stars.size(), 2u);
    const Zone& zone = grid.zones[0];
    const Vec3 first = unitVector(stars[0].raDeg, stars[0].decDeg);
    EXPECT_NEAR(dot(first, zone.centre), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(stars[0].magnitude, 12.15);
    // The second lies along -axis0 and +axis1 (signs kept), equally far.
    const Vec3 second = unitVector(stars[1].raDeg, stars[1].decDeg);
    EXPECT_LT(dot(second, zone.axis0), 0.0);
    EXPECT_NEAR(dot(second, zone.axis1), -dot(second, zone.axis0), 1e-9);
    EXPECT_DOUBLE_EQ(stars[1].magnitude, 13.5);
    EXPECT_EQ(stars[1].source, StarSource::catalogue);
    EXPECT_EQ(stars[1].pmRaMas, 0.0);
}

TEST(VariableTable, NamesAsPeopleTypeThem) {
    REQUIRE_INSTALLED_STARS();
    const std::vector<VariableStar> table =
        readVariableTable(installedStars() / "gcvs_hip_part.dat");
    struct Case {
        const char* typed;
        const char* name;
        std::int32_t hip;
    };
    for (const Case c :
         {Case{"R And", "R And", 1901}, Case{"r  AND", "R And", 1901}, Case{"RAnd", "R And", 1901},
          Case{"chi Cyg", "chi Cyg", 97629}, Case{"khi cyg", "chi Cyg", 97629},
          Case{"χ Cyg", "chi Cyg", 97629}, Case{"T CrB", "T CrB", 78322},
          Case{"omicron Cet", "omi Cet", 10826}, Case{"v340 and", "V340 And", 0},
          Case{"o Cet", "omi Cet", 10826}, Case{"chi Cygni", "chi Cyg", 97629},
          Case{"V0340 Andromedae", "V340 And", 0}}) {
        const VariableStar* v = findVariable(table, c.typed);
        ASSERT_NE(v, nullptr) << c.typed;
        EXPECT_EQ(v->name, c.name) << c.typed;
        if (c.hip != 0) {
            EXPECT_EQ(v->hip, c.hip) << c.typed;
        }
    }
    const VariableStar* r = findVariable(table, "R And");
    EXPECT_EQ(r->type, "M");
    // The range as observers write it, as on the chart's first row.
    EXPECT_EQ(r->range, "5.8-15.2V");
    EXPECT_DOUBLE_EQ(*r->maximum, 5.8);
    EXPECT_DOUBLE_EQ(*r->minimum, 15.2);
    EXPECT_DOUBLE_EQ(r->periodDays, 409.2);
    std::vector<std::string> near;
    EXPECT_EQ(findVariable(table, "R Adn", &near), nullptr);
    ASSERT_FALSE(near.empty());
    EXPECT_LE(near.size(), 5u);
    EXPECT_EQ(near.front(), "R And");
}

}  // namespace
}  // namespace makechart
