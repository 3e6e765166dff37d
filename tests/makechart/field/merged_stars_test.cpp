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

TEST(MergedStars, EqualDeclinationsAndEqualPairsDependOnTheRecordsAlone) {
    // Three records of one place in a row along a parallel, 0.3" apart, each
    // fainter than the last: which records stay depends on the records
    // alone (the order of equal declinations is that of right ascension),
    // whatever their order in the list and whatever others the list holds,
    // far in declination or at the same one far in right ascension.
    const double dec = 20.0;
    const double step = 0.3 * kArcsec / std::cos(dec * M_PI / 180.0);
    const auto row = [&](bool brightestWest) {
        std::vector<CatalogueStar> three;
        for (int i = 0; i < 3; ++i) {
            CatalogueStar s = star(10.0 + (brightestWest ? i : 2 - i) * step, dec,
                                   10.0 + 0.2 * i, "UCAC4");
            s.pmDecMas = i;  // which record it is
            three.push_back(s);
        }
        return three;
    };
    const auto others = [&](int kind) {
        std::vector<CatalogueStar> out;
        for (int i = 0; i < 40 && kind > 0; ++i) {
            CatalogueStar s = kind == 1 ? star(10.0, dec + (i + 1) * 5.0 * kArcsec, 12.0, "UCAC4")
                                        : star(10.1 + i * 0.01, dec, 12.0, "UCAC4");
            s.pmDecMas = 100 + i;
            out.push_back(s);
        }
        return out;
    };
    for (const bool brightestWest : {true, false}) {
        // West first: the brightest takes the next and the faintest stays;
        // east first: the faintest gives way to the next, which gives way.
        const std::vector<int> expected =
            brightestWest ? std::vector<int>{0, 2} : std::vector<int>{0};
        const std::vector<CatalogueStar> chain = row(brightestWest);
        std::vector<int> order = {0, 1, 2};
        do {
            for (const int kind : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << brightestWest << " " << order[0] << order[1]
                                                << order[2] << " " << kind);
                std::vector<CatalogueStar> stars = others(kind);
                for (std::size_t k = 0; k < 3; ++k) {
                    stars.insert(stars.begin() + static_cast<long>(k * 7 % (stars.size() + 1)),
                                 chain[static_cast<std::size_t>(order[k])]);
                }
                mergeDuplicates(stars);
                std::vector<int> left;
                for (const CatalogueStar& s : stars) {
                    if (s.pmDecMas < 100) {
                        left.push_back(static_cast<int>(s.pmDecMas));
                    }
                }
                std::sort(left.begin(), left.end());
                EXPECT_EQ(left, expected);
                EXPECT_EQ(stars.size(), others(kind).size() + expected.size());
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }

    // A record as near to two stars of the package and as near to them in
    // magnitude (0.88" north and south): it joins the first of them in the
    // list, wherever the other stands and whatever else the lists hold.
    const double d = 1.0 / 4096.0;
    for (const bool northFirst : {true, false}) {
        for (const int kind : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << northFirst << " " << kind);
            std::vector<CatalogueStar> package = others(kind);
            package.insert(package.begin(), star(30.0, 10.0 + (northFirst ? d : -d), 11.0, "HIP"));
            package.insert(package.begin() + 1 + static_cast<long>(package.size() / 2),
                           star(30.0, 10.0 + (northFirst ? -d : d), 11.0, "HIP"));
            package[0].identifier = "first";
            std::vector<CatalogueStar> deep = others(kind);
            deep.push_back(star(30.0, 10.0, 11.0, "APASS"));
            const MergeResult m = mergeSources({{"Stellarium", package}, {"UCAC4", deep}});
            ASSERT_FALSE(m.stars.empty());
            EXPECT_EQ(m.stars[0].identifier, "first");
            EXPECT_EQ(m.stars[0].photometrySource, "APASS");
        }
    }
}

}  // namespace
}  // namespace makechart
