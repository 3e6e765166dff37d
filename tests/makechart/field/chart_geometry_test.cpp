// Where makechart puts stars: one star for each star the sky shows (records of
// one star merged, Mintaka's field as the example), high proper-motion stars at
// their published J2000 places, and the mirrored chart of a star diagonal.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "makechart/catalogues/stellarium_catalogue.h"
#include "makechart/field/angles.h"
#include "makechart/field/duplicate_stars.h"
#include "makechart/make_chart.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

using testing::installedStars;

double separationArcsec(double ra1, double dec1, double ra2, double dec2) {
    const Vec3 u = unitVector(ra1, dec1);
    const Vec3 v = unitVector(ra2, dec2);
    const Vec3 c = cross(u, v);
    return std::atan2(std::sqrt(dot(c, c)), dot(u, v)) * 180.0 / M_PI * 3600.0;
}

CatalogueStar star(double ra, double dec, double mag, std::int32_t hip, std::uint8_t component,
                   const char* name) {
    CatalogueStar s;
    s.raDeg = ra;
    s.decDeg = dec;
    s.hasMagnitude = true;
    s.magnitude = mag;
    s.hip = hip;
    s.component = component;
    s.identifier = name;
    return s;
}

TEST(DuplicateStars, OneStarForEachPointTheSkyShows) {
    const double a = 0.1 / 3600.0;  // 0.1" in declination
    struct Case {
        const char* what;
        std::vector<CatalogueStar> stars;
        std::size_t left;
        double magnitude;  // of the first star left
        const char* name;
    };
    const Case cases[] = {
        {"two parts of one Hipparcos star, 0.2\" apart: their joint light",
         {star(10, 20, 3.75, 7, 4, "HD 2"), star(10, 20 + 2 * a, 2.40, 7, 1, "HD 1")},
         1,
         combinedMagnitude(2.40, 3.75),
         "HD 1"},
        {"the same record twice",
         {star(10, 20, 5.0, 7, 1, "HD 1"), star(10, 20, 5.0, 7, 1, "HD 1")},
         1,
         5.0,
         "HD 1"},
        {"parts 0.6\" apart stay two",
         {star(10, 20, 5.0, 7, 1, "A"), star(10, 20 + 6 * a, 6.0, 7, 2, "B")},
         2,
         5.0,
         "A"},
        {"one name twice, 0.4\" apart: the brighter kept",
         {star(10, 20, 9.0, 0, 0, "S1"), star(10, 20 + 4 * a, 8.5, 0, 0, "S1")},
         1,
         8.5,
         "S1"},
        {"two names 0.1\" apart stay two",
         {star(10, 20, 9.0, 0, 0, "S1"), star(10, 20 + a, 9.0, 0, 0, "S2")},
         2,
         9.0,
         "S1"},
        {"no names and no numbers, one place and one brightness: one star",
         {star(10, 20, 9.0, 0, 0, ""), star(10, 20 + 2 * a, 9.2, 0, 0, "")},
         1,
         9.0,
         ""},
        {"a nameless repeat of a numbered star, 0.3\" off: one star with its names",
         {star(10, 20 + 3 * a, 7.9, 0, 0, ""), star(10, 20, 8.0, 7, 1, "HD 1")},
         1,
         7.9,
         "HD 1"},
        {"nameless, 0.2\" apart but 2 magnitudes apart: a companion stays",
         {star(10, 20, 9.0, 0, 0, ""), star(10, 20 + 2 * a, 11.0, 0, 0, "")},
         2,
         9.0,
         ""},
        {"nameless, one brightness, 0.6\" apart: two stars",
         {star(10, 20, 9.0, 0, 0, ""), star(10, 20 + 6 * a, 9.0, 0, 0, "")},
         2,
         9.0,
         ""},
    };
    for (const Case& c : cases) {
        std::vector<CatalogueStar> stars = c.stars;
        mergeDuplicates(stars);
        ASSERT_EQ(stars.size(), c.left) << c.what;
        const auto first = std::min_element(stars.begin(), stars.end(),
                                            [](const CatalogueStar& x, const CatalogueStar& y) {
                                                return x.magnitude < y.magnitude;
                                            });
        EXPECT_NEAR(first->magnitude, c.magnitude, 1e-9) << c.what;
        EXPECT_EQ(first->identifier, c.name) << c.what;
    }
    EXPECT_NEAR(combinedMagnitude(5.0, 5.0), 5.0 - 2.5 * std::log10(2.0), 1e-12);
}

// Mintaka (delta Ori, HIP 25930): the catalogue holds it twice, 0.2" apart, the
// second record as a 3.75-magnitude part named HD 36485, the name of the
// 6.8-magnitude star 52" north.
TEST(DuplicateStars, MintakaIsOneStar) {
    REQUIRE_INSTALLED_STARS();
    StellariumCatalogue catalogue(installedStars(), "");
    const double ra = *parseRightAscension("05 32 00.40");
    const double dec = *parseDeclination("-00 17 56.7");
    std::vector<CatalogueStar> stars = catalogue.starsInCone(ra, dec, 0.05, 10.5);
    ASSERT_GE(std::count_if(stars.begin(), stars.end(),
                            [](const CatalogueStar& s) { return s.hip == 25930; }),
              2);
    mergeDuplicates(stars);
    std::vector<const CatalogueStar*> atMintaka;
    for (const CatalogueStar& s : stars) {
        if (separationArcsec(s.raDeg, s.decDeg, ra, dec) < 2.0) {
            atMintaka.push_back(&s);
        }
    }
    ASSERT_EQ(atMintaka.size(), 1u);
    EXPECT_EQ(atMintaka[0]->identifier, "HD 36486");
    // Its published V magnitude, 2.23 (the two records alone say 2.40 and 3.75).
    EXPECT_NEAR(atMintaka[0]->magnitude, 2.23, 0.15);
    // The 6.8-magnitude star north of it is still there.
    EXPECT_TRUE(std::any_of(stars.begin(), stars.end(), [&](const CatalogueStar& s) {
        return std::fabs(s.magnitude - 6.8) < 0.2 &&
               std::fabs(separationArcsec(s.raDeg, s.decDeg, ra, dec) - 52.5) < 2.0;
    }));
}

// Published J2000 places (ICRS, epoch 2000.0) of stars that move several
// arcseconds a year.
TEST(ProperMotion, FastStarsAtTheirJ2000Places) {
    REQUIRE_INSTALLED_STARS();
    StellariumCatalogue catalogue(installedStars(), "");
    struct Fast {
        const char* name;
        std::int32_t hip;
        const char* ra;
        const char* dec;
    };
    for (const Fast& f : {Fast{"61 Cyg B", 104217, "21 06 55.2645", "+38 44 31.40"},
                          Fast{"Barnard's star", 87937, "17 57 48.498", "+04 41 36.21"},
                          Fast{"Kapteyn's star", 24186, "05 11 40.5825", "-45 01 06.356"},
                          Fast{"Groombridge 34", 1475, "00 18 22.885", "+44 01 22.64"}}) {
        const double ra = *parseRightAscension(f.ra);
        const double dec = *parseDeclination(f.dec);
        const std::vector<CatalogueStar> cone = catalogue.starsInCone(ra, dec, 0.1, 10.5);
        const auto s = std::find_if(cone.begin(), cone.end(),
                                    [&](const CatalogueStar& c) { return c.hip == f.hip; });
        ASSERT_NE(s, cone.end()) << f.name;
        EXPECT_LT(separationArcsec(s->raDeg, s->decDeg, ra, dec), 0.6) << f.name;
    }
}

struct StarLine {
    long x = 0;
    long y = 0;
    std::string rest;
};

// The star lines of a chart text (the lines after the line after "frame").
std::vector<StarLine> starLines(const std::string& text, std::string& frameLine) {
    std::istringstream in(text);
    std::string line;
    std::vector<StarLine> out;
    int afterFrame = -1;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (afterFrame < 0 && line.rfind("frame", 0) == 0) {
            frameLine = line;
            afterFrame = 0;
            continue;
        }
        if (afterFrame >= 0 && ++afterFrame >= 2) {
            std::istringstream fields(line);
            StarLine s;
            if (!(fields >> s.x >> s.y)) {
                break;
            }
            std::getline(fields, s.rest);
            out.push_back(s);
        }
    }
    return out;
}

TEST(Mirror, EastAndWestReversedAndTheFrameLineSaysSo) {
    REQUIRE_INSTALLED_STARS();
    Options o;
    o.name = "R And";
    o.fieldArcmin = 60.0;
    o.starsDir = installedStars();
    o.searchCatalogueFolders = false;
    const MadeChart plain = composeChart(o);
    o.mirror = true;
    const MadeChart mirrored = composeChart(o);
    EXPECT_TRUE(mirrored.mirrored);
    std::string plainFrame;
    std::string mirroredFrame;
    const std::vector<StarLine> a = starLines(plain.chart.text, plainFrame);
    const std::vector<StarLine> b = starLines(mirrored.chart.text, mirroredFrame);
    EXPECT_EQ(plainFrame.find("mirrored"), std::string::npos);
    EXPECT_NE(mirroredFrame.find("mirrored"), std::string::npos) << mirroredFrame;
    ASSERT_GT(a.size(), 10u);
    ASSERT_EQ(a.size(), b.size());
    const long across = static_cast<long>(60.0 * kUnitsPerArcmin);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].y, b[i].y) << i;
        EXPECT_NEAR(a[i].x + b[i].x, across, 1) << i;
        EXPECT_EQ(a[i].rest, b[i].rest) << i;
    }
    // Both have the variable at the centre, and the same lettering line.
    EXPECT_EQ(plain.chart.variablePosition, mirrored.chart.variablePosition);
}

}  // namespace
}  // namespace makechart
