// The stars a chart can hold, gathered while a source is read: those inside the
// square field (with a margin for the motion to the chart's epoch) and down to
// the limit, at most a fixed number of the brightest, and the few at the
// target's place, so that memory stays bounded whatever the source holds.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "makechart/catalogues/catalogue_source.h"
#include "makechart/field/projection.h"

namespace makechart {

// Room around the field for stars that move into it between 1950 and 2000:
// 0.2 degrees. A B1950 chart chooses its stars within it.
constexpr double kMotionMarginRad = 0.2 * M_PI / 180.0;

// The room a J2000 chart reads beyond its square, which stands about the
// variable's star within 3" of the target's place (centreDecDeg): that
// shift (turned near a pole), the merges' reach across the edge and room
// for rounding; never more than kMotionMarginRad.
double j2000MarginRad(double halfFieldRad, double centreDecDeg);

class FieldStars : public StarSink {
  public:
    // centre: the target's J2000 place; halfFieldRad: half the field's side;
    // capacity: how many of the brightest stars are kept; targetHip: the
    // target's Hipparcos number (0 for none), whose star is always kept;
    // marginRad: the room taken around the square (at most
    // kMotionMarginRad). Stars of equal magnitude keep the order they came
    // in, both in the order given and in which of them the capacity keeps:
    // what the collector gives of a star never depends on the stars taken
    // beyond the square it holds.
    FieldStars(SkyPoint centre, double halfFieldRad, std::size_t capacity, std::int32_t targetHip,
               double marginRad = kMotionMarginRad);

    void take(CatalogueStar& star) override;
    // A star without a Hipparcos number is taken only within the band's
    // window: where |xi| is within the field and the margin.
    bool raWindow(double decLoDeg, double decHiDeg, double& centreRaDeg,
                  double& halfWidthDeg) const override;

    // The stars kept (the target's among them), brightest first; the collector
    // is empty afterwards.
    std::vector<CatalogueStar> takeStars();
    // Stars of the field dropped because the brightest capacity were kept.
    std::size_t leftOut() const { return leftOut_; }

  private:
    // What the order of the stars looks at, and where the star is kept: the
    // heap and the sort move these, never the records. seq is the star's
    // place in the order taken, which decides between equal magnitudes.
    struct Key {
        bool hasMagnitude = false;
        double magnitude = 0.0;
        std::uint32_t seq = 0;
        std::uint32_t slot = 0;  // in stars_
    };
    // A key with its order as one number (brightnessRank).
    struct RankedSlot {
        std::uint64_t rank = 0;
        std::uint32_t seq = 0;
        std::uint32_t slot = 0;
    };
    // brighterStar, then the order taken.
    struct Brighter {
        bool operator()(const Key& a, const Key& b) const {
            if (a.hasMagnitude != b.hasMagnitude) {
                return a.hasMagnitude;
            }
            if (a.hasMagnitude && a.magnitude != b.magnitude) {
                return a.magnitude < b.magnitude;
            }
            return a.seq < b.seq;
        }
    };

    // Bounds for certainlyInside (radians): sin^2 of half the distance
    // within which every point is inside a square about the centre, and the
    // most cos dec cos dec0 there.
    struct InsideBound {
        double bound = -1.0;  // never certain
        double cosProduct = 0.0;
    };
    InsideBound insideBound(double reach) const;
    // Whether a star is certainly inside the square of the bound and
    // certainly not at the target's place, told from its place without
    // projecting it; false says nothing.
    bool certainlyInside(const CatalogueStar& star, const InsideBound& inside) const;
    // A star of the field kept while it is among the brightest capacity.
    void keep(CatalogueStar& star, std::uint32_t seq);

    TangentPlane plane_;
    SquareReach outside_;  // the square with the margin
    SkyPoint centre_;
    double reach_ = 0.0;  // tangent-plane half side with the margin
    InsideBound inside_;
    bool placeValid_ = true;  // the centre a place on the sky: outside_ may decide
    std::size_t capacity_ = 0;
    std::int32_t targetHip_ = 0;
    std::vector<CatalogueStar> stars_;  // the field's and the target's, as they came
    std::vector<Key> kept_;             // a heap of the field's, the faintest on top
    std::vector<Key> atTarget_;
    std::uint32_t taken_ = 0;  // stars taken so far, for seq
    std::size_t leftOut_ = 0;
};

// The order of brighterStar as one number: a smaller number is brighter, equal
// numbers are equal in that order. For magnitudes that are numbers (NaN has
// no place in it); +inf comes before the stars without a magnitude.
std::uint64_t brightnessRank(bool hasMagnitude, double magnitude);

// The order the chart gives stars: with a magnitude before without, brighter
// first.
bool brighterStar(const CatalogueStar& a, const CatalogueStar& b);

}  // namespace makechart
