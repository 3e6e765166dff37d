// One star list from several sources: a star that two catalogues hold is
// written once, with the package's name, the first source's place, the best
// photometry and its catalogue; neighbours and different stars stay apart.
#include "makechart/field/merged_stars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "makechart/field/duplicate_stars.h"

namespace makechart {
namespace {

CatalogueStar star(double ra, double dec, std::optional<double> mag, const std::string& photometry,
                   std::optional<double> bv = {}) {
    CatalogueStar s;
    s.raDeg = ra;
    s.decDeg = dec;
    s.hasMagnitude = mag.has_value();
    s.magnitude = mag.value_or(0.0);
    s.photometrySource = photometry;
    s.colourBV = bv;
    return s;
}

CatalogueStar named(CatalogueStar s, std::int32_t hip, const std::string& name) {
    s.hip = hip;
    s.identifier = name;
    s.source = StarSource::hipparcos;
    s.pmRaMas = 12.0;
    return s;
}

const double kArcsec = 1.0 / 3600.0;

TEST(MergedStars, OneStarForTwoRecordsWithTheBestPhotometry) {
    const double ra = 325.68;
    const double dec = 43.59;
    SourceStars package{"Stellarium",
                        {named(star(ra, dec, 9.62, "Stellarium"), 106900, "HIP 106900"),
                         named(star(ra + 0.1, dec, 6.10, "Stellarium"), 106901, "bright"),
                         star(ra + 0.2, dec, 10.2, "Stellarium")}};
    SourceStars ucac4{"UCAC4",
                      {// 0.8" from the package's star: the same star, APASS V and B-V win.
                       star(ra + 0.8 * kArcsec, dec, 9.70, "APASS", 0.64),
                       // The bright star: APASS saturates there, the package's V stays.
                       star(ra + 0.1, dec + 0.5 * kArcsec, 6.60, "APASS", 1.1),
                       // 1.5" from the 10.2 star but 5 magnitudes fainter: a neighbour.
                       star(ra + 0.2, dec + 1.5 * kArcsec, 15.2, "APASS"),
                       // A deep star of its own.
                       star(ra - 0.1, dec, 14.1, "UCAC4")}};
    SourceStars tycho{"Tycho-2",
                      {// Tycho-2 V beats the UCAC magnitude of the deep star; its
                       // B-V comes along.
                       star(ra - 0.1, dec + 1.0 * kArcsec, 13.9, "Tycho-2", 0.3),
                       // The package's star a third time: APASS stays.
                       star(ra, dec + 0.3 * kArcsec, 9.66, "Tycho-2", 0.60)}};
    const MergeResult m = mergeSources({package, ucac4, tycho});
    EXPECT_EQ(m.merged, 4u);
    EXPECT_EQ(m.sourcesUsed, (std::vector<std::string>{"Stellarium", "UCAC4", "Tycho-2"}));
    ASSERT_EQ(m.stars.size(), 5u);
    const CatalogueStar& s = m.stars[0];
    EXPECT_EQ(s.identifier, "HIP 106900");
    EXPECT_EQ(s.hip, 106900);
    EXPECT_DOUBLE_EQ(s.raDeg, ra);  // the first source's place and motion
    EXPECT_DOUBLE_EQ(s.pmRaMas, 12.0);
    EXPECT_DOUBLE_EQ(s.magnitude, 9.70);
    EXPECT_EQ(s.photometrySource, "APASS");
    EXPECT_DOUBLE_EQ(*s.colourBV, 0.64);
    const CatalogueStar& bright = m.stars[1];
    EXPECT_DOUBLE_EQ(bright.magnitude, 6.10);
    EXPECT_EQ(bright.photometrySource, "Stellarium");
    EXPECT_DOUBLE_EQ(*bright.colourBV, 1.1);  // the only B-V known
    EXPECT_DOUBLE_EQ(m.stars[2].magnitude, 10.2);
    EXPECT_DOUBLE_EQ(m.stars[3].magnitude, 15.2);
    const CatalogueStar& deep = m.stars[4];
    EXPECT_DOUBLE_EQ(deep.magnitude, 13.9);
    EXPECT_EQ(deep.photometrySource, "Tycho-2");
    EXPECT_DOUBLE_EQ(*deep.colourBV, 0.3);
    EXPECT_DOUBLE_EQ(deep.raDeg, ra - 0.1);
}

TEST(MergedStars, NearestMagnitudeJoinsAndEachRecordOnce) {
    // Two UCAC4 records within 2" of one Tycho-2 star: the one nearest in
    // magnitude is the star, the other stays a star of its own.
    SourceStars tycho{"Tycho-2", {star(10.0, 10.0, 11.0, "Tycho-2")}};
    SourceStars ucac4{"UCAC4",
                      {star(10.0, 10.0 + 0.3 * kArcsec, 12.6, "APASS"),
                       star(10.0, 10.0 - 1.2 * kArcsec, 11.2, "APASS"),
                       // 2.5" away: another star.
                       star(10.0, 10.0 + 2.5 * kArcsec, 11.0, "APASS")}};
    const MergeResult m = mergeSources({tycho, ucac4});
    ASSERT_EQ(m.stars.size(), 3u);
    EXPECT_EQ(m.merged, 1u);
    EXPECT_DOUBLE_EQ(m.stars[0].magnitude, 11.2);
    std::vector<double> others = {m.stars[1].magnitude, m.stars[2].magnitude};
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<double>{11.0, 12.6}));
    // A source that gives no star is not named.
    EXPECT_EQ(mergeSources({SourceStars{"UCAC4", {}}, tycho}).sourcesUsed,
              std::vector<std::string>{"Tycho-2"});
    EXPECT_EQ(joinedSourceNames({"UCAC4", "", "Stellarium"}), "UCAC4+Stellarium");
}

TEST(MergedStars, PhotometryRanks) {
    EXPECT_LT(photometryRank(star(0, 0, 12.0, "APASS")),
              photometryRank(star(0, 0, 12.0, "Tycho-2")));
    EXPECT_LT(photometryRank(star(0, 0, 12.0, "Tycho-2")),
              photometryRank(star(0, 0, 12.0, "Stellarium")));
    EXPECT_EQ(photometryRank(star(0, 0, 7.0, "APASS")),
              photometryRank(star(0, 0, 7.0, "gaia_dr3.csv")));
    EXPECT_LT(photometryRank(star(0, 0, 12.0, "gaia_dr3.csv")),
              photometryRank(star(0, 0, 12.0, "UCAC4")));
    EXPECT_LT(photometryRank(star(0, 0, 12.0, "UCAC4")), photometryRank(star(0, 0, {}, "")));
}

// Two records of one declination whose great-circle separation is sep: the
// second's right ascension, wrapped into [0, 360).
double raAtSeparation(double ra, double dec, double sepArcsec) {
    const double half = sepArcsec / 2.0 / 3600.0 * M_PI / 180.0;
    const double dRa = 2.0 * std::asin(std::sin(half) / std::cos(dec * M_PI / 180.0));
    return std::fmod(ra + dRa * 180.0 / M_PI + 360.0, 360.0);
}

TEST(MergedStars, MatchRadiiHoldEverywhereOnTheSky) {
    // Just inside and just outside each radius, along a parallel (where a
    // degree of right ascension is ever less sky towards the poles) and
    // across 0h.
    struct Case {
        double ra;
        double dec;
    };
    const Case places[] = {{120.0, 0.0},   {120.0, 60.0},     {120.0, -88.99}, {120.0, 89.0},
                           {120.0, 89.5},  {120.0, -89.999},  {359.9999, 30.0}, {359.99, 88.9}};
    for (const Case& c : places) {
        SCOPED_TRACE(testing::Message() << c.ra << " " << c.dec);
        for (const auto& [sep, one] : {std::pair{1.98, true}, std::pair{2.02, false}}) {
            SourceStars a{"Stellarium", {star(c.ra, c.dec, 12.0, "Stellarium")}};
            SourceStars b{"UCAC4", {star(raAtSeparation(c.ra, c.dec, sep), c.dec, 12.3, "APASS")}};
            const MergeResult m = mergeSources({a, b});
            EXPECT_EQ(m.stars.size(), one ? 1u : 2u) << sep << "\"";
        }
        for (const auto& [sep, one] : {std::pair{0.48, true}, std::pair{0.52, false}}) {
            std::vector<CatalogueStar> stars = {
                star(c.ra, c.dec, 12.0, "Stellarium"),
                star(raAtSeparation(c.ra, c.dec, sep), c.dec, 12.2, "Stellarium")};
            EXPECT_EQ(mergeDuplicates(stars), one ? 1u : 0u) << sep << "\"";
        }
    }
}

}  // namespace
}  // namespace makechart
