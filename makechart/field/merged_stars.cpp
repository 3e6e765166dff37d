#include "makechart/field/merged_stars.h"

#include <algorithm>
#include <cmath>

#include "makechart/catalogues/sky_cone.h"

namespace makechart {

namespace {

bool hasNames(const CatalogueStar& s) {
    return s.hip > 0 || !s.identifier.empty();
}

// other, a record of the same star from a later source, adds what kept lacks
// or has worse.
void join(CatalogueStar& kept, const CatalogueStar& other) {
    if (!hasNames(kept) && hasNames(other)) {
        kept.hip = other.hip;
        kept.component = other.component;
        kept.identifier = other.identifier;
        kept.source = other.source;
    }
    if (kept.pmRaMas == 0.0 && kept.pmDecMas == 0.0) {
        kept.pmRaMas = other.pmRaMas;
        kept.pmDecMas = other.pmDecMas;
    }
    if (photometryRank(other) < photometryRank(kept)) {
        const std::optional<double> colour = kept.colourBV;
        kept.hasMagnitude = other.hasMagnitude;
        kept.magnitude = other.magnitude;
        kept.photometrySource = other.photometrySource;
        kept.colourBV = other.colourBV ? other.colourBV : colour;
    } else if (!kept.colourBV && other.colourBV) {
        kept.colourBV = other.colourBV;
    }
}

}  // namespace

int photometryRank(const CatalogueStar& s) {
    if (!s.hasMagnitude) {
        return 9;
    }
    if (s.photometrySource == "APASS") {
        return s.magnitude >= kApassBrightest ? 0 : 2;
    }
    if (s.photometrySource == "Tycho-2" || s.photometrySource == "Hipparcos") {
        return 1;
    }
    if (s.photometrySource == "UCAC4" || s.photometrySource == "Tycho-2 BT") {
        return 3;
    }
    return 2;
}

MergeResult mergeSources(std::vector<SourceStars> lists) {
    MergeResult result;
    const double reachDeg = kMatchArcsec / 3600.0;
    for (SourceStars& list : lists) {
        if (list.stars.empty()) {
            continue;
        }
        result.sourcesUsed.push_back(list.name);
        std::vector<CatalogueStar>& out = result.stars;
        if (out.empty()) {
            out = std::move(list.stars);
            continue;
        }
        // The stars so far in declination order, so that each record of the
        // list compares only those within reach: their declinations beside
        // their numbers, so that the sort and the searches stay in a small
        // array.
        struct ByDec {
            double dec = 0.0;
            std::size_t star = 0;
        };
        std::vector<ByDec> order(out.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = {out[i].decDeg, i};
        }
        std::sort(order.begin(), order.end(),
                  [](const ByDec& a, const ByDec& b) { return a.dec < b.dec; });
        // Every pair of a record of the list and a star so far that may be one
        // star; the pairs nearest in magnitude (then in place) join first, so
        // that a fainter neighbour never takes the star's place.
        struct Pair {
            double dm = 0.0;
            double sep = 0.0;
            std::size_t star = 0;
            std::size_t record = 0;
        };
        std::vector<Pair> pairs;
        for (std::size_t r = 0; r < list.stars.size(); ++r) {
            const CatalogueStar& s = list.stars[r];
            auto it = std::lower_bound(order.begin(), order.end(), s.decDeg - reachDeg,
                                       [](const ByDec& k, double dec) { return k.dec < dec; });
            for (; it != order.end() && it->dec <= s.decDeg + reachDeg; ++it) {
                const std::size_t k = it->star;
                if (apartInRightAscension(out[k].raDeg, out[k].decDeg, s.raDeg, s.decDeg,
                                          kMatchArcsec)) {
                    continue;
                }
                const double sep = separationArcsec(out[k].raDeg, out[k].decDeg, s.raDeg, s.decDeg);
                if (sep >= kMatchArcsec) {
                    continue;
                }
                const double dm = out[k].hasMagnitude && s.hasMagnitude
                                      ? std::fabs(out[k].magnitude - s.magnitude)
                                      : 0.0;
                if (dm <= kMatchMagnitudes) {
                    pairs.push_back({dm, sep, k, r});
                }
            }
        }
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
            if (a.dm != b.dm) {
                return a.dm < b.dm;
            }
            if (a.sep != b.sep) {
                return a.sep < b.sep;
            }
            // The rest by place in the lists: an order of the records
            // themselves, whatever other pairs there are.
            return a.record != b.record ? a.record < b.record : a.star < b.star;
        });
        const std::size_t mergedBefore = result.merged;
        std::vector<bool> starJoined(out.size(), false);
        std::vector<bool> recordJoined(list.stars.size(), false);
        for (const Pair& p : pairs) {
            if (starJoined[p.star] || recordJoined[p.record]) {
                continue;
            }
            join(out[p.star], list.stars[p.record]);
            starJoined[p.star] = true;
            recordJoined[p.record] = true;
            ++result.merged;
        }
        out.reserve(out.size() + list.stars.size() - result.merged + mergedBefore);
        for (std::size_t r = 0; r < list.stars.size(); ++r) {
            if (!recordJoined[r]) {
                out.push_back(std::move(list.stars[r]));
            }
        }
    }
    return result;
}

std::string joinedSourceNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        if (n.empty()) {
            continue;
        }
        out += (out.empty() ? "" : "+") + n;
    }
    return out;
}

}  // namespace makechart
