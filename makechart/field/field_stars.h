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
// 0.2 degrees. The brightest capacity stars are chosen within it.
constexpr double kMotionMarginRad = 0.2 * M_PI / 180.0;

class FieldStars : public StarSink {
  public:
    // centre: the target's J2000 place; halfFieldRad: half the field's side;
    // capacity: how many of the brightest stars are kept; targetHip: the
    // target's Hipparcos number (0 for none), whose star is always kept.
    // The brightest capacity stars are chosen within the field and
    // kMotionMarginRad, and so is their order; of them only those within
    // heldMarginRad of the field (at most kMotionMarginRad) are held and
    // given by takeStars, where a chart needs no room for motion.
    FieldStars(SkyPoint centre, double halfFieldRad, std::size_t capacity, std::int32_t targetHip,
               double heldMarginRad = kMotionMarginRad);

    void take(CatalogueStar& star) override;
    // A star without a Hipparcos number is taken only within the band's
    // window: where |xi| is within the field and the motion margin.
    bool raWindow(double decLoDeg, double decHiDeg, double& centreRaDeg,
                  double& halfWidthDeg) const override;

    // The stars kept (the target's among them), brightest first; the collector
    // is empty afterwards.
    std::vector<CatalogueStar> takeStars();
    // Stars of the field dropped because the brightest capacity were kept.
    std::size_t leftOut() const { return leftOut_; }

  private:
    // What the order of the stars looks at, and where the star is kept: the
    // heap and the sort move these, never the records.
    struct Key {
        bool hasMagnitude = false;
        double magnitude = 0.0;
        std::uint32_t slot = 0;  // in stars_; kNotHeld for a star of the margin only
    };
    static constexpr std::uint32_t kNotHeld = 0xffffffffu;
    // A key with its order as one number (brightnessRank), its place in the
    // list to sort.
    struct RankedSlot {
        std::uint64_t rank = 0;
        std::uint32_t at = 0;
        std::uint32_t slot = 0;
    };
    struct Brighter {
        bool operator()(const Key& a, const Key& b) const {
            if (a.hasMagnitude != b.hasMagnitude) {
                return a.hasMagnitude;
            }
            return a.hasMagnitude && a.magnitude < b.magnitude;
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
    // A star of the field kept while it is among the brightest capacity;
    // held: whether the star itself is kept, or only its place in the order.
    void keep(CatalogueStar& star, bool held);
    // A slot of stars_ for a star held.
    std::uint32_t slotFor(CatalogueStar& star);

    TangentPlane plane_;
    SquareReach outside_;  // the square with the motion margin
    SquareReach outsideHeld_;  // the square with the held margin
    SkyPoint centre_;
    double reach_ = 0.0;  // tangent-plane half side with the motion margin
    double heldReach_ = 0.0;  // with the held margin
    InsideBound inside_;
    InsideBound insideHeld_;
    bool placeValid_ = true;  // the centre a place on the sky: outside_ may decide
    std::size_t capacity_ = 0;
    std::int32_t targetHip_ = 0;
    std::vector<CatalogueStar> stars_;  // the field's and the target's, as they came
    std::vector<std::uint32_t> freeSlots_;  // of stars_, left by stars that gave way
    std::vector<Key> kept_;             // a heap of the field's, the faintest on top
    std::vector<Key> atTarget_;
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
