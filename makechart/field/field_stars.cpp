#include "makechart/field/field_stars.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "makechart/catalogues/sky_cone.h"
#include "makechart/field/duplicate_stars.h"
#include "makechart/field/merged_stars.h"

namespace makechart {

namespace {

// Stars this close to the target's place may be the target.
constexpr double kAtTargetArcsec = 3.0;
constexpr double kAtTargetRad = kAtTargetArcsec / 3600.0 * M_PI / 180.0;
// At most this many of them are kept.
constexpr std::size_t kMostAtTarget = 64;
// Room made at once for this many stars (pages are only taken as they are
// filled), so that a deep field's stars are seldom moved while it is read.
constexpr std::size_t kFirstRoom = 8192;

}  // namespace

double j2000MarginRad(double halfFieldRad, double centreDecDeg) {
    const double arcsec = M_PI / 180.0 / 3600.0;
    const double corner = std::sqrt(2.0) * std::tan(halfFieldRad);
    // A shift of the centre by d moves a corner by about d, turned by
    // d tan|dec| about the centre, and stretched by the projection there.
    const double tanDec = std::tan(std::min(std::fabs(centreDecDeg), 89.999999) * M_PI / 180.0);
    const double shift =
        kAtTargetArcsec * arcsec * (1.0 + corner * corner) * (1.0 + corner * tanDec);
    const double margin = shift + (kMatchArcsec + kDuplicateArcsec + 0.5) * arcsec;
    return std::isfinite(margin) && margin < kMotionMarginRad ? margin : kMotionMarginRad;
}

std::uint64_t brightnessRank(bool hasMagnitude, double magnitude) {
    if (!hasMagnitude) {
        return ~std::uint64_t{0};  // after every magnitude, all equal
    }
    // The bits of a double ordered as unsigned numbers: negatives with all
    // bits turned, the others with the sign bit set; -0 as 0.
    const double m = magnitude == 0.0 ? 0.0 : magnitude;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &m, sizeof bits);
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

bool brighterStar(const CatalogueStar& a, const CatalogueStar& b) {
    if (a.hasMagnitude != b.hasMagnitude) {
        return a.hasMagnitude;
    }
    return a.hasMagnitude && a.magnitude < b.magnitude;
}

FieldStars::FieldStars(SkyPoint centre, double halfFieldRad, std::size_t capacity,
                       std::int32_t targetHip, double marginRad)
    : plane_(centre),
      outside_(centre, std::min(halfFieldRad + std::clamp(marginRad, 0.0, kMotionMarginRad), 1.5)),
      centre_(centre),
      reach_(std::tan(std::min(halfFieldRad + std::clamp(marginRad, 0.0, kMotionMarginRad), 1.5))),
      capacity_(capacity),
      targetHip_(targetHip) {
    if (!(marginRad >= 0.0)) {
        // No number: the whole room for motion.
        outside_ = SquareReach(centre, std::min(halfFieldRad + kMotionMarginRad, 1.5));
        reach_ = std::tan(std::min(halfFieldRad + kMotionMarginRad, 1.5));
    }
    stars_.reserve(std::min(capacity, kFirstRoom) + kMostAtTarget);
    kept_.reserve(std::min(capacity, kFirstRoom));
    inside_ = insideBound(reach_);
    if (!(std::fabs(centre.decDeg) <= 90.0 && std::fabs(centre.raDeg) <= 720.0)) {
        inside_ = {};
        placeValid_ = false;
    }
}

FieldStars::InsideBound FieldStars::insideBound(double reach) const {
    // A point nearer the centre than atan(reach) is inside the square: its
    // standard coordinates are at most the tangent of its distance. Margins
    // far above the rounding keep the bounds on the safe side.
    const double inner = std::atan(reach);
    const double half = std::sin(inner / 2.0);
    // Nearer than inner, a point's declination is at least |dec0| - inner
    // from the equator.
    const double dec0 = centre_.decDeg * M_PI / 180.0;
    return {half * half * (1.0 - 1e-9),
            std::cos(std::max(0.0, std::fabs(dec0) - inner)) * std::cos(dec0) * (1.0 + 1e-9)};
}

bool FieldStars::certainlyInside(const CatalogueStar& star, const InsideBound& inside) const {
    if (!(std::fabs(star.decDeg) <= 90.0)) {
        return false;
    }
    double dRa = std::fabs(star.raDeg - centre_.raDeg);
    if (dRa > 180.0) {
        dRa = 360.0 - dRa;
    }
    if (!(dRa >= 0.0)) {
        return false;  // right ascensions beyond a circle apart, or not numbers
    }
    // sin^2(d/2) = sin^2(dDec/2) + cos dec cos dec0 sin^2(dRa/2), and sin x <= x.
    const double dDec = (star.decDeg - centre_.decDeg) * M_PI / 180.0;
    const double a = dDec / 2.0;
    const double b = dRa * M_PI / 180.0 / 2.0;
    if (!(a * a + inside.cosProduct * b * b <= inside.bound)) {
        return false;
    }
    // Not at the target's place: farther from it in declination alone, or by
    // right ascension.
    return std::fabs(dDec) > kAtTargetRad * (1.0 + 1e-9) ||
           apartInRightAscension(star.raDeg, star.decDeg, centre_.raDeg, centre_.decDeg,
                                 kAtTargetArcsec * 1.001);
}

bool FieldStars::raWindow(double decLoDeg, double decHiDeg, double& centreRaDeg,
                          double& halfWidthDeg) const {
    // At a declination dec, |xi| <= R holds for |dRa| up to
    // atan(R cos dec0) + asin(R tan dec sin dec0 / sqrt(1 + R^2 cos^2 dec0))
    // (xi grows with |dRa| there), the most at the band's edge nearest the
    // pole on the centre's side. Far from the poles and for fields of a few
    // degrees only; the margins are far above the rounding.
    const double r = reach_ * (1.0 + 1e-9);
    if (!placeValid_ || !(r <= 0.2) || !(decLoDeg >= -80.0) || !(decHiDeg <= 80.0) ||
        !(std::fabs(centre_.decDeg) <= 80.0)) {
        return false;
    }
    const double dec0 = centre_.decDeg * M_PI / 180.0;
    const double sinDec0 = std::sin(dec0);
    const double cosDec0 = std::cos(dec0);
    const double dec = (sinDec0 >= 0.0 ? decHiDeg : decLoDeg) * M_PI / 180.0;
    const double x = r * std::tan(dec) * sinDec0 / std::sqrt(1.0 + r * r * cosDec0 * cosDec0);
    if (!(std::fabs(x) <= 0.5)) {
        return false;
    }
    const double half = std::max(0.0, std::atan(r * cosDec0) + std::asin(x));
    centreRaDeg = centre_.raDeg;
    halfWidthDeg = half * 180.0 / M_PI * (1.0 + 1e-6) + 1e-5;
    return true;
}

void FieldStars::take(CatalogueStar& star) {
    const std::uint32_t seq = taken_++;
    const bool isTarget = targetHip_ > 0 && star.hip == targetHip_;
    if (!isTarget && certainlyInside(star, inside_)) {
        keep(star, seq);
        return;
    }
    // Most of the cone's stars beyond the square are told so without
    // projecting them.
    if (!isTarget && placeValid_ && outside_.beyond({star.raDeg, star.decDeg})) {
        return;
    }
    double xi = 0.0;
    double eta = 0.0;
    if (!plane_.project({star.raDeg, star.decDeg}, xi, eta)) {
        return;
    }
    // hypot is never less than either coordinate: most stars are told apart
    // from the target's place without it.
    if (isTarget || (std::fabs(xi) <= kAtTargetRad && std::fabs(eta) <= kAtTargetRad &&
                     std::hypot(xi, eta) <= kAtTargetRad && atTarget_.size() < kMostAtTarget)) {
        atTarget_.push_back({star.hasMagnitude, star.magnitude, seq,
                             static_cast<std::uint32_t>(stars_.size())});
        stars_.push_back(std::move(star));
        return;
    }
    if (std::fabs(xi) > reach_ || std::fabs(eta) > reach_) {
        return;
    }
    keep(star, seq);
}

void FieldStars::keep(CatalogueStar& star, std::uint32_t seq) {
    const Key key{star.hasMagnitude, star.magnitude, seq, 0};
    if (kept_.size() < capacity_) {
        kept_.push_back(key);
        kept_.back().slot = static_cast<std::uint32_t>(stars_.size());
        stars_.push_back(std::move(star));
        std::push_heap(kept_.begin(), kept_.end(), Brighter{});
        return;
    }
    ++leftOut_;
    if (capacity_ > 0 && Brighter{}(key, kept_.front())) {
        // The faintest (of equals the last taken) gives its place to the star.
        std::pop_heap(kept_.begin(), kept_.end(), Brighter{});
        const std::uint32_t slot = kept_.back().slot;
        kept_.back() = key;
        kept_.back().slot = slot;
        stars_[slot] = std::move(star);
        std::push_heap(kept_.begin(), kept_.end(), Brighter{});
    }
}

std::vector<CatalogueStar> FieldStars::takeStars() {
    // Brightest first, equals in the order taken: the target's among the
    // others.
    std::vector<Key> order = std::move(kept_);
    kept_.clear();
    order.insert(order.end(), atTarget_.begin(), atTarget_.end());
    atTarget_.clear();
    std::vector<CatalogueStar> out;
    out.reserve(order.size());
    // The order as one number a star, the order taken after it: a plain sort
    // of these compares faster. A magnitude that is not a number has no
    // place in that order.
    std::vector<RankedSlot> ranked;
    ranked.reserve(order.size());
    bool numbers = true;
    for (std::size_t i = 0; i < order.size() && numbers; ++i) {
        const Key& k = order[i];
        numbers = !(k.hasMagnitude && std::isnan(k.magnitude));
        ranked.push_back({brightnessRank(k.hasMagnitude, k.magnitude), k.seq, k.slot});
    }
    if (numbers) {
        std::sort(ranked.begin(), ranked.end(), [](const RankedSlot& a, const RankedSlot& b) {
            return a.rank != b.rank ? a.rank < b.rank : a.seq < b.seq;
        });
        for (const RankedSlot& r : ranked) {
            out.push_back(std::move(stars_[r.slot]));
        }
    } else {
        std::sort(order.begin(), order.end(),
                  [](const Key& a, const Key& b) { return a.seq < b.seq; });
        std::stable_sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
            if (a.hasMagnitude != b.hasMagnitude) {
                return a.hasMagnitude;
            }
            return a.hasMagnitude && a.magnitude < b.magnitude;
        });
        for (const Key& k : order) {
            out.push_back(std::move(stars_[k.slot]));
        }
    }
    std::vector<CatalogueStar>().swap(stars_);
    taken_ = 0;
    return out;
}

}  // namespace makechart
