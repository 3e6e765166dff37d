#include "duplicate_stars.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "geodesic_grid.h"

namespace makechart {

namespace {

double separationArcsec(const CatalogueStar& a, const CatalogueStar& b) {
    const Vec3 u = unitVector(a.raDeg, a.decDeg);
    const Vec3 v = unitVector(b.raDeg, b.decDeg);
    const Vec3 c = cross(u, v);
    return std::atan2(std::sqrt(dot(c, c)), dot(u, v)) * 180.0 / M_PI * 3600.0;
}

bool brighterOrFirst(const CatalogueStar& a, const CatalogueStar& b) {
    if (a.hasMagnitude != b.hasMagnitude) {
        return a.hasMagnitude;
    }
    return !a.hasMagnitude || a.magnitude <= b.magnitude;
}

}  // namespace

double combinedMagnitude(double a, double b) {
    return -2.5 * std::log10(std::pow(10.0, -0.4 * a) + std::pow(10.0, -0.4 * b));
}

std::size_t mergeDuplicates(std::vector<CatalogueStar>& stars) {
    // A sweep in declination finds the close pairs without comparing every two.
    std::vector<std::size_t> byDec(stars.size());
    std::iota(byDec.begin(), byDec.end(), std::size_t{0});
    std::sort(byDec.begin(), byDec.end(),
              [&](std::size_t a, std::size_t b) { return stars[a].decDeg < stars[b].decDeg; });
    const double reachDeg = kDuplicateArcsec / 3600.0;
    std::vector<bool> gone(stars.size(), false);
    std::size_t merged = 0;
    for (std::size_t p = 0; p < byDec.size(); ++p) {
        for (std::size_t q = p + 1;
             q < byDec.size() && stars[byDec[q]].decDeg - stars[byDec[p]].decDeg < reachDeg; ++q) {
            std::size_t keep = byDec[p];
            std::size_t drop = byDec[q];
            if (gone[keep] || gone[drop]) {
                continue;
            }
            CatalogueStar& a = stars[keep];
            CatalogueStar& b = stars[drop];
            const bool sameHip = a.hip > 0 && a.hip == b.hip;
            const bool sameName = !a.identifier.empty() && a.identifier == b.identifier;
            if (!(sameHip || sameName) || separationArcsec(a, b) >= kDuplicateArcsec) {
                continue;
            }
            if (!brighterOrFirst(a, b) || (a.hasMagnitude == b.hasMagnitude &&
                                           a.magnitude == b.magnitude && drop < keep)) {
                std::swap(keep, drop);
            }
            CatalogueStar& kept = stars[keep];
            const CatalogueStar& other = stars[drop];
            if (sameHip && kept.component != other.component && kept.hasMagnitude &&
                other.hasMagnitude) {
                kept.magnitude = combinedMagnitude(kept.magnitude, other.magnitude);
            }
            gone[drop] = true;
            ++merged;
        }
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < stars.size(); ++i) {
        if (!gone[i]) {
            if (out != i) {
                stars[out] = std::move(stars[i]);
            }
            ++out;
        }
    }
    stars.resize(out);
    return merged;
}

}  // namespace makechart
