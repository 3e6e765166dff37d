#include "makechart/field/field_stars.h"

#include <algorithm>
#include <cmath>

namespace makechart {

namespace {

// Room around the field for stars that move into it between 1950 and 2000
// (as the cone has): 0.2 degrees.
constexpr double kMarginRad = 0.2 * M_PI / 180.0;
// Stars this close to the target's place may be the target.
constexpr double kAtTargetRad = 3.0 / 3600.0 * M_PI / 180.0;
// At most this many of them are kept.
constexpr std::size_t kMostAtTarget = 64;

}  // namespace

bool brighterStar(const CatalogueStar& a, const CatalogueStar& b) {
    if (a.hasMagnitude != b.hasMagnitude) {
        return a.hasMagnitude;
    }
    return a.hasMagnitude && a.magnitude < b.magnitude;
}

FieldStars::FieldStars(SkyPoint centre, double halfFieldRad, std::size_t capacity,
                       std::int32_t targetHip)
    : centre_(centre),
      reach_(std::tan(std::min(halfFieldRad + kMarginRad, 1.5))),
      capacity_(capacity),
      targetHip_(targetHip) {}

void FieldStars::take(CatalogueStar& star) {
    double xi = 0.0;
    double eta = 0.0;
    if (!standardCoordinates({star.raDeg, star.decDeg}, centre_, xi, eta)) {
        return;
    }
    const bool isTarget = targetHip_ > 0 && star.hip == targetHip_;
    if (isTarget || (std::hypot(xi, eta) <= kAtTargetRad && atTarget_.size() < kMostAtTarget)) {
        atTarget_.push_back(std::move(star));
        return;
    }
    if (std::fabs(xi) > reach_ || std::fabs(eta) > reach_) {
        return;
    }
    if (kept_.size() < capacity_) {
        kept_.push_back(std::move(star));
        std::push_heap(kept_.begin(), kept_.end(), brighterStar);
        return;
    }
    ++leftOut_;
    if (capacity_ > 0 && brighterStar(star, kept_.front())) {
        std::pop_heap(kept_.begin(), kept_.end(), brighterStar);
        kept_.back() = std::move(star);
        std::push_heap(kept_.begin(), kept_.end(), brighterStar);
    }
}

std::vector<CatalogueStar> FieldStars::takeStars() {
    std::vector<CatalogueStar> out = std::move(kept_);
    kept_.clear();
    for (CatalogueStar& s : atTarget_) {
        out.push_back(std::move(s));
    }
    atTarget_.clear();
    std::stable_sort(out.begin(), out.end(), brighterStar);
    return out;
}

}  // namespace makechart
