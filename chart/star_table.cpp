#include "chart/star_table.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chart {

namespace {

// One selection pass over positions 1 to count of the arrangement at (at[p]
// is the star standing at position p, key[star] its magnitude), as the
// literal pass leaves it: step i finds the first best key among positions i
// to count and exchanges it with position i.
//
// The pass places the keys group by group, best key first. While a group of
// key K fills the positions i to i + c - 1, its members are chosen in the
// order in which they stand when the group begins, and none of them moves
// before it is chosen; so step i + t takes the member at the t-th smallest
// of those positions, and the star at i + t (if it is no member) goes to
// where that member stood. Knowing the members' positions in order, each
// step is one exchange, and a whole pass makes at most count - 1 exchanges.
template <bool largest>
void selectionPass(std::vector<int>& at, std::vector<int>& positionOf,
                   const std::vector<std::int16_t>& key, int count) {
    if (count < 2) {
        return;
    }
    // Stars by key, by a counting sort over the keys the pass holds: the
    // counting arrays span only its lowest to highest key.
    std::int16_t lowest = key[static_cast<std::size_t>(at[1])];
    std::int16_t highest = lowest;
    for (int p = 2; p <= count; ++p) {
        const std::int16_t k = key[static_cast<std::size_t>(at[static_cast<std::size_t>(p)])];
        lowest = std::min(lowest, k);
        highest = std::max(highest, k);
    }
    const int keyCount = highest - lowest + 1;
    const auto slot = [&key, lowest](int star) {
        return static_cast<std::size_t>(key[static_cast<std::size_t>(star)] - lowest);
    };
    std::vector<int> start(static_cast<std::size_t>(keyCount) + 1, 0);
    for (int p = 1; p <= count; ++p) {
        ++start[slot(at[static_cast<std::size_t>(p)]) + 1];
    }
    for (int k = 0; k < keyCount; ++k) {
        start[static_cast<std::size_t>(k) + 1] += start[static_cast<std::size_t>(k)];
    }
    std::vector<int> members(static_cast<std::size_t>(count));
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int p = 1; p <= count; ++p) {
            const int star = at[static_cast<std::size_t>(p)];
            members[static_cast<std::size_t>(fill[slot(star)]++)] = star;
        }
    }
    // keyAt mirrors the keys by position, for the scan below.
    std::vector<std::int16_t> keyAt(static_cast<std::size_t>(count) + 1, 0);
    for (int p = 1; p <= count; ++p) {
        keyAt[static_cast<std::size_t>(p)] =
            key[static_cast<std::size_t>(at[static_cast<std::size_t>(p)])];
    }
    std::vector<int> spots;
    int i = 1;
    for (int step = 0; step < keyCount && i < count; ++step) {
        const int k = largest ? keyCount - 1 - step : step;
        const int first = start[static_cast<std::size_t>(k)];
        const int c = start[static_cast<std::size_t>(k) + 1] - first;
        if (c == 0) {
            continue;
        }
        const auto groupKey = static_cast<std::int16_t>(k + lowest);
        // The members' positions in ascending order: gathered and sorted when
        // the group is small against the positions left, else found by one
        // scan of them.
        spots.clear();
        const int left = count - i + 1;
        if (static_cast<long long>(c) * 16 < left) {
            for (int m = 0; m < c; ++m) {
                spots.push_back(positionOf[static_cast<std::size_t>(
                    members[static_cast<std::size_t>(first + m)])]);
            }
            if (!std::is_sorted(spots.begin(), spots.end())) {
                std::sort(spots.begin(), spots.end());
            }
        } else {
            for (int p = i; p <= count && static_cast<int>(spots.size()) < c; ++p) {
                if (keyAt[static_cast<std::size_t>(p)] == groupKey) {
                    spots.push_back(p);
                }
            }
        }
        for (int t = 0; t < c; ++t) {
            const int q = i + t;
            const int e = spots[static_cast<std::size_t>(t)];
            if (e != q) {
                const int moved = at[static_cast<std::size_t>(q)];
                const int chosen = at[static_cast<std::size_t>(e)];
                at[static_cast<std::size_t>(q)] = chosen;
                at[static_cast<std::size_t>(e)] = moved;
                positionOf[static_cast<std::size_t>(chosen)] = q;
                positionOf[static_cast<std::size_t>(moved)] = e;
                keyAt[static_cast<std::size_t>(e)] = keyAt[static_cast<std::size_t>(q)];
                keyAt[static_cast<std::size_t>(q)] = groupKey;
            }
        }
        i += c;
    }
}

// Position p takes the star from position at[p]: follow each cycle of the
// permutation, moving every entry (and the texts kept) once. The reads land
// all over the table, so the entries a few steps ahead on the cycle are
// fetched early.
template <bool magnitudes, bool legends>
void permute(ChartModel& s, std::vector<int>& at) {
    const int n = s.starCount;
    constexpr int kAhead = 8;
    for (int p = 1; p <= n; ++p) {
        if (at[static_cast<std::size_t>(p)] == p) {
            continue;
        }
        const StarRecord star = s.stars[static_cast<std::size_t>(p)];
        std::string magText;
        std::string legend;
        if constexpr (magnitudes) {
            magText = std::move(s.starMagText[static_cast<std::size_t>(p)]);
        }
        if constexpr (legends) {
            legend = std::move(s.starLegend[static_cast<std::size_t>(p)]);
        }
        int ahead = p;
        for (int k = 0; k < kAhead; ++k) {
            ahead = at[static_cast<std::size_t>(ahead)];
        }
        int to = p;
        while (true) {
            const auto next = static_cast<std::size_t>(ahead);
            __builtin_prefetch(&s.stars[next]);
            if constexpr (magnitudes) {
                __builtin_prefetch(&s.starMagText[next]);
            }
            if constexpr (legends) {
                __builtin_prefetch(&s.starLegend[next]);
            }
            ahead = at[next];
            const int from = at[static_cast<std::size_t>(to)];
            at[static_cast<std::size_t>(to)] = to;
            if (from == p) {
                break;
            }
            const auto t = static_cast<std::size_t>(to);
            const auto f = static_cast<std::size_t>(from);
            s.stars[t] = s.stars[f];
            if constexpr (magnitudes) {
                s.starMagText[t] = std::move(s.starMagText[f]);
            }
            if constexpr (legends) {
                s.starLegend[t] = std::move(s.starLegend[f]);
            }
            to = from;
        }
        const auto t = static_cast<std::size_t>(to);
        s.stars[t] = star;
        if constexpr (magnitudes) {
            s.starMagText[t] = std::move(magText);
        }
        if constexpr (legends) {
            s.starLegend[t] = std::move(legend);
        }
    }
}

}  // namespace

void createStarTable(ChartModel& s, std::int16_t count) {
    if (count < 0) {
        count = 0;
    }
    s.starCount = count;
    auto n = static_cast<std::size_t>(count) + 1;
    s.stars.assign(n, StarRecord{});
    // A list not kept is emptied, not filled with empty texts.
    const auto texts = [n](std::vector<std::string>& list, bool kept) {
        if (kept) {
            list.assign(n, std::string());
        } else {
            list = std::vector<std::string>();
        }
    };
    texts(s.starMagText, s.keptTexts.magnitudes);
    texts(s.starLegend, s.keptTexts.legends);
    texts(s.starLetter, s.keptTexts.letters);
    s.visibleStars.assign(n, 0);
    s.visibleCount = 0;
    s.minX = 2000000;
    s.maxX = 0;
    s.minY = 2000000;
    s.maxY = 0;
    s.magBrightest = 32767;
    s.magFaintest = 0;
}

void storeStar(ChartModel& s, int i, const StarRecord& star, std::string_view magText,
               std::string_view legend) {
    auto at = static_cast<std::size_t>(i);
    s.stars[at] = star;
    if (s.keptTexts.magnitudes) {
        s.starMagText[at].assign(magText);
    }
    if (s.keptTexts.legends) {
        s.starLegend[at].assign(legend);
    }
    if (s.keptTexts.letters) {
        s.starLetter[at].clear();
    }
    if (star.x < s.minX) {
        s.minX = star.x;
    }
    if (star.x > s.maxX) {
        s.maxX = star.x;
    }
    if (star.y < s.minY) {
        s.minY = star.y;
    }
    if (star.y > s.maxY) {
        s.maxY = star.y;
    }
    if (star.mag > 1) {
        if (star.mag > s.magFaintest) {
            s.magFaintest = star.mag;
        }
        if (star.mag < s.magBrightest) {
            s.magBrightest = star.mag;
        }
    }
}

std::vector<int> orderedPositions(const std::vector<std::int16_t>& key) {
    const int n = key.empty() ? 0 : static_cast<int>(key.size()) - 1;
    // The passes run on star numbers (their positions before ordering).
    const auto size = static_cast<std::size_t>(n) + 1;
    std::vector<int> at(size, 0);
    std::vector<int> positionOf(size, 0);
    for (int p = 1; p <= n; ++p) {
        at[static_cast<std::size_t>(p)] = p;
        positionOf[static_cast<std::size_t>(p)] = p;
    }
    if (n <= 1) {
        return at;
    }
    // Faintest first over the whole table.
    selectionPass<true>(at, positionOf, key, n);
    // The stars with a magnitude above 0 now lead; order them brightest first,
    // leaving those of 0 or less at the end in descending order.
    int k = n;
    while (key[static_cast<std::size_t>(at[static_cast<std::size_t>(k)])] <= 0 && k >= 2) {
        --k;
    }
    selectionPass<false>(at, positionOf, key, k);
    return at;
}

void orderStars(ChartModel& s) {
    const int n = s.starCount;
    if (n <= 1) {
        return;
    }
    // The table is permuted once, by the order of its magnitudes.
    std::vector<std::int16_t> key(static_cast<std::size_t>(n) + 1, 0);
    for (int p = 1; p <= n; ++p) {
        key[static_cast<std::size_t>(p)] = s.stars[static_cast<std::size_t>(p)].mag;
    }
    std::vector<int> at = orderedPositions(key);
    if (s.keptTexts.magnitudes && s.keptTexts.legends) {
        permute<true, true>(s, at);
    } else if (s.keptTexts.magnitudes) {
        permute<true, false>(s, at);
    } else if (s.keptTexts.legends) {
        permute<false, true>(s, at);
    } else {
        permute<false, false>(s, at);
    }
}

void computeHomeView(ChartModel& s) {
    s.magLimit = s.magFaintest;
    // Extents are taken in 64 bits: the 32-bit difference or sum of two
    // extreme coordinates would overflow.
    const long long spanX = static_cast<long long>(s.maxX) - s.minX;
    const long long spanY = static_cast<long long>(s.maxY) - s.minY;
    const long long sumX = static_cast<long long>(s.minX) + s.maxX;
    const long long sumY = static_cast<long long>(s.minY) + s.maxY;
    // Floor division by 2 (towards minus infinity); the result fits 32 bits.
    s.homeCentreX = static_cast<std::int32_t>(sumX >= 0 ? sumX / 2 : -((-sumX + 1) / 2));
    s.homeCentreY = static_cast<std::int32_t>(sumY >= 0 ? sumY / 2 : -((-sumY + 1) / 2));

    // An axis on which all stars share one value sets no limit; the other axis
    // then decides, and with neither the chart's default scale is used.
    constexpr double kDownPixels = 3280.0 / 9.0;
    const bool limitAcross = spanX > 0;
    const bool limitDown = spanY > 0;
    const float scaleAcross =
        limitAcross ? static_cast<float>(320.0 / static_cast<double>(spanX)) : 0.0f;
    const float scaleDown =
        limitDown ? static_cast<float>(kDownPixels / static_cast<double>(spanY)) : 0.0f;
    if (limitAcross && limitDown) {
        s.homeScale = scaleAcross < scaleDown ? scaleAcross : scaleDown;
    } else if (limitAcross) {
        s.homeScale = scaleAcross;
    } else if (limitDown) {
        s.homeScale = scaleDown;
    } else {
        s.homeScale = 0.02f;
    }
    s.viewScale = s.homeScale;
    s.viewCentreX = s.homeCentreX;
    s.viewCentreY = s.homeCentreY;
    s.letteringChange = 0;
}

}  // namespace chart
