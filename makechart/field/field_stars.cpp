#include "makechart/field/field_stars.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "makechart/catalogues/sky_cone.h"

namespace makechart {

namespace {

// Room around the field for stars that move into it between 1950 and 2000
// (as the cone has): 0.2 degrees.
constexpr double kMarginRad = 0.2 * M_PI / 180.0;
// Stars this close to the target's place may be the target.
constexpr double kAtTargetArcsec = 3.0;
constexpr double kAtTargetRad = kAtTargetArcsec / 3600.0 * M_PI / 180.0;
// At most this many of them are kept.
constexpr std::size_t kMostAtTarget = 64;
// Room made at once for this many stars (pages are only taken as they are
// filled), so that a deep field's stars are seldom moved while it is read.
constexpr std::size_t kFirstRoom = 8192;

}  // namespace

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
                       std::int32_t targetHip)
    : plane_(centre),
      outside_(centre, std::min(halfFieldRad + kMarginRad, 1.5)),
      centre_(centre),
      reach_(std::tan(std::min(halfFieldRad + kMarginRad, 1.5))),
      capacity_(capacity),
      targetHip_(targetHip) {
    stars_.reserve(std::min(capacity, kFirstRoom) + kMostAtTarget);
    kept_.reserve(std::min(capacity, kFirstRoom));
    // A point nearer the centre than atan(reach) is inside the square: its
    // standard coordinates are at most the tangent of its distance. Margins
    // far above the rounding keep the bounds on the safe side.
    const double inner = std::atan(reach_);
    const double half = std::sin(inner / 2.0);
    insideBound_ = half * half * (1.0 - 1e-9);
    // Nearer than inner, a point's declination is at least |dec0| - inner
    // from the equator.
    const double dec0 = centre.decDeg * M_PI / 180.0;
    cosProduct_ = std::cos(std::max(0.0, std::fabs(dec0) - inner)) * std::cos(dec0) * (1.0 + 1e-9);
    if (!(std::fabs(centre.decDeg) <= 90.0 && std::fabs(centre.raDeg) <= 720.0)) {
        insideBound_ = -1.0;  // never certain
        placeValid_ = false;
    }
}

bool FieldStars::certainlyKeptPlace(const CatalogueStar& star) const {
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
    if (!(a * a + cosProduct_ * b * b <= insideBound_)) {
        return false;
    }
    // Not at the target's place: farther from it in declination alone, or by
    // right ascension.
    return std::fabs(dDec) > kAtTargetRad * (1.0 + 1e-9) ||
           apartInRightAscension(star.raDeg, star.decDeg, centre_.raDeg, centre_.decDeg,
                                 kAtTargetArcsec * 1.001);
}

void FieldStars::take(CatalogueStar& star) {
    const bool isTarget = targetHip_ > 0 && star.hip == targetHip_;
    if (!isTarget && certainlyKeptPlace(star)) {
        keep(star);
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
        atTarget_.push_back({star.hasMagnitude, star.magnitude,
                             static_cast<std::uint32_t>(stars_.size())});
        stars_.push_back(std::move(star));
        return;
    }
    if (std::fabs(xi) > reach_ || std::fabs(eta) > reach_) {
        return;
    }
    keep(star);
}

void FieldStars::keep(CatalogueStar& star) {
    const Key key{star.hasMagnitude, star.magnitude, static_cast<std::uint32_t>(stars_.size())};
    if (kept_.size() < capacity_) {
        kept_.push_back(key);
        std::push_heap(kept_.begin(), kept_.end(), Brighter{});
        stars_.push_back(std::move(star));
        return;
    }
    ++leftOut_;
    if (capacity_ > 0 && Brighter{}(key, kept_.front())) {
        // The faintest gives its place to the star.
        std::pop_heap(kept_.begin(), kept_.end(), Brighter{});
        const std::uint32_t slot = kept_.back().slot;
        stars_[slot] = std::move(star);
        kept_.back() = {key.hasMagnitude, key.magnitude, slot};
        std::push_heap(kept_.begin(), kept_.end(), Brighter{});
    }
}

std::vector<CatalogueStar> FieldStars::takeStars() {
    // The heap's order, the target's after it, then brightest first with
    // equals in that order.
    std::vector<Key> order = std::move(kept_);
    kept_.clear();
    order.insert(order.end(), atTarget_.begin(), atTarget_.end());
    atTarget_.clear();
    std::vector<CatalogueStar> out;
    out.reserve(order.size());
    // The order as one number a star, its place in the list after it: a
    // plain sort of these gives the stable order, and compares faster. A
    // magnitude that is not a number has no place in that order.
    std::vector<RankedSlot> ranked;
    ranked.reserve(order.size());
    bool numbers = true;
    for (std::size_t i = 0; i < order.size() && numbers; ++i) {
        const Key& k = order[i];
        numbers = !(k.hasMagnitude && std::isnan(k.magnitude));
        ranked.push_back({brightnessRank(k.hasMagnitude, k.magnitude),
                          static_cast<std::uint32_t>(i), k.slot});
    }
    if (numbers) {
        std::sort(ranked.begin(), ranked.end(), [](const RankedSlot& a, const RankedSlot& b) {
            return a.rank != b.rank ? a.rank < b.rank : a.at < b.at;
        });
        for (const RankedSlot& r : ranked) {
            out.push_back(std::move(stars_[r.slot]));
        }
    } else {
        std::stable_sort(order.begin(), order.end(), Brighter{});
        for (const Key& k : order) {
            out.push_back(std::move(stars_[k.slot]));
        }
    }
    std::vector<CatalogueStar>().swap(stars_);
    return out;
}

}  // namespace makechart
