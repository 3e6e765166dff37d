#include "merged_stars.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sky_cone.h"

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
    const double reachDeg = kSameStarArcsec / 3600.0;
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
        // list compares only those within reach.
        std::vector<std::size_t> order(out.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return out[a].decDeg < out[b].decDeg; });
        std::vector<bool> joined(out.size(), false);
        std::vector<CatalogueStar> added;
        for (CatalogueStar& s : list.stars) {
            auto it = std::lower_bound(order.begin(), order.end(), s.decDeg - reachDeg,
                                       [&](std::size_t k, double dec) { return out[k].decDeg < dec; });
            std::size_t best = out.size();
            double bestDm = std::numeric_limits<double>::infinity();
            double bestSep = std::numeric_limits<double>::infinity();
            for (; it != order.end() && out[*it].decDeg <= s.decDeg + reachDeg; ++it) {
                const std::size_t k = *it;
                if (joined[k]) {
                    continue;
                }
                const double sep = separationArcsec(out[k].raDeg, out[k].decDeg, s.raDeg, s.decDeg);
                if (sep >= kSameStarArcsec) {
                    continue;
                }
                const double dm = out[k].hasMagnitude && s.hasMagnitude
                                      ? std::fabs(out[k].magnitude - s.magnitude)
                                      : 0.0;
                if (dm > kSameStarMagnitudes) {
                    continue;
                }
                if (dm < bestDm || (dm == bestDm && sep < bestSep)) {
                    best = k;
                    bestDm = dm;
                    bestSep = sep;
                }
            }
            if (best < out.size()) {
                join(out[best], s);
                joined[best] = true;
                ++result.merged;
            } else {
                added.push_back(std::move(s));
            }
        }
        for (CatalogueStar& s : added) {
            out.push_back(std::move(s));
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
