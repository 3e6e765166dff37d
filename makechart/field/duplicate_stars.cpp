#include "makechart/field/duplicate_stars.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <string_view>
#include <type_traits>

#include "makechart/catalogues/geodesic_grid.h"
#include "makechart/catalogues/sky_cone.h"

namespace makechart {

namespace {

double separationArcsec(const CatalogueStar& a, const CatalogueStar& b) {
    const Vec3 u = unitVector(a.raDeg, a.decDeg);
    const Vec3 v = unitVector(b.raDeg, b.decDeg);
    const Vec3 c = cross(u, v);
    return std::atan2(std::sqrt(dot(c, c)), dot(u, v)) * 180.0 / M_PI * 3600.0;
}

// The key of the sweep that compares every star with its neighbours.
struct AnyStar {
    bool operator==(const AnyStar&) const { return true; }
    bool operator<(const AnyStar&) const { return false; }
};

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
    std::vector<bool> gone(stars.size(), false);
    std::size_t merged = 0;
    // Only stars of one Hipparcos number, or of one name, can be one star: each
    // such group is swept in declination, so far-apart members are never
    // compared, and each star is compared with at most kMostCompared of its
    // neighbours (only a crafted source has more within half an arcsecond).
    constexpr std::size_t kMostCompared = 64;
    const double reachDeg = kDuplicateArcsec / 3600.0;
    auto sweep = [&](const auto& key, const auto& sameStar) {
        // Each star's key and declination beside its number: the sort and
        // the sweep read this small array, the records only for the pairs.
        // A key of AnyStar holds every star, and the declination alone orders
        // them: the entries are then smaller, the order the same.
        using Key = std::decay_t<decltype(key(stars[0]))>;
        // Equal declinations are ordered by right ascension, then by place in
        // the list: the order, and so which record is kept, depends on the
        // records themselves and not on others the list holds.
        struct Entry {
            [[no_unique_address]] Key key;
            double dec = 0.0;
            double ra = 0.0;
            std::size_t star = 0;
        };
        std::vector<Entry> order;
        order.reserve(stars.size());
        for (std::size_t i = 0; i < stars.size(); ++i) {
            if (!gone[i] && (std::is_same_v<Key, AnyStar> || key(stars[i]) != Key{})) {
                order.push_back({key(stars[i]), stars[i].decDeg, stars[i].raDeg, i});
            }
        }
        std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
            if (a.key != b.key) {
                return a.key < b.key;
            }
            if (a.dec != b.dec) {
                return a.dec < b.dec;
            }
            if (a.ra != b.ra) {
                return a.ra < b.ra;
            }
            return a.star < b.star;
        });
        for (std::size_t p = 0; p < order.size(); ++p) {
            for (std::size_t q = p + 1, compared = 0;
                 q < order.size() && compared < kMostCompared && !gone[order[p].star] &&
                 order[q].key == order[p].key && order[q].dec - order[p].dec < reachDeg;
                 ++q, ++compared) {
                std::size_t keep = order[p].star;
                std::size_t drop = order[q].star;
                if (gone[drop] ||
                    apartInRightAscension(stars[keep].raDeg, stars[keep].decDeg, stars[drop].raDeg,
                                          stars[drop].decDeg, kDuplicateArcsec) ||
                    separationArcsec(stars[keep], stars[drop]) >= kDuplicateArcsec ||
                    !sameStar(stars[keep], stars[drop])) {
                    continue;
                }
                if (!brighterOrFirst(stars[keep], stars[drop]) ||
                    (stars[keep].hasMagnitude == stars[drop].hasMagnitude &&
                     stars[keep].magnitude == stars[drop].magnitude && drop < keep)) {
                    std::swap(keep, drop);
                }
                CatalogueStar& kept = stars[keep];
                const CatalogueStar& other = stars[drop];
                if (kept.hip > 0 && kept.hip == other.hip && kept.component != other.component &&
                    kept.hasMagnitude && other.hasMagnitude) {
                    kept.magnitude = combinedMagnitude(kept.magnitude, other.magnitude);
                }
                // A record without names takes those of the one it repeats.
                if (kept.hip == 0 && other.hip > 0) {
                    kept.hip = other.hip;
                    kept.component = other.component;
                    kept.source = other.source;
                }
                if (kept.identifier.empty()) {
                    kept.identifier = other.identifier;
                }
                gone[drop] = true;
                ++merged;
            }
        }
    };
    const auto always = [](const CatalogueStar&, const CatalogueStar&) { return true; };
    sweep([](const CatalogueStar& s) { return s.hip; }, always);
    sweep([](const CatalogueStar& s) { return std::string_view(s.identifier); }, always);
    // Then any records of one place and one brightness: a star that two
    // sources (a user's star file repeating the package's) give without a
    // number or a name, or under a number and without one. Two records that
    // name different stars stay two.
    sweep([](const CatalogueStar&) { return AnyStar{}; },
          [](const CatalogueStar& a, const CatalogueStar& b) {
              if (a.hasMagnitude != b.hasMagnitude ||
                  (a.hasMagnitude && std::fabs(a.magnitude - b.magnitude) > kSameStarMagnitudes)) {
                  return false;
              }
              if (a.hip > 0 && b.hip > 0 && a.hip != b.hip) {
                  return false;
              }
              return a.identifier.empty() || b.identifier.empty() || a.identifier == b.identifier;
          });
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
