#include "star_table.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace skyplot {

namespace {

// Finds the first position holding the best key (the largest or the smallest)
// among the positions still in play, in O(log n) per update. Positions taken
// out of play hold a key that never wins, so the root always names the choice
// of one step of a selection pass: among equal keys, the lowest position wins,
// as a scan with a strict comparison keeps the first one it meets.
template <bool largest>
class SelectionTree {
  public:
    SelectionTree(const std::vector<StarRecord>& stars, int count) {
        while (leaves_ < count) {
            leaves_ *= 2;
        }
        // Node v holds the winner of its range, key and 1-based position;
        // the leaves are nodes leaves_ to 2 * leaves_ - 1.
        nodes_.assign(static_cast<std::size_t>(2 * leaves_), Node{out_, 0});
        for (int leaf = 0; leaf < leaves_; ++leaf) {
            Node& node = nodes_[static_cast<std::size_t>(leaves_ + leaf)];
            node.position = leaf + 1;
            if (leaf < count) {
                node.key = stars[static_cast<std::size_t>(leaf + 1)].mag;
            }
        }
        for (int v = leaves_ - 1; v >= 1; --v) {
            pull(v);
        }
    }

    // 1-based position of the first best key in play.
    int best() const { return nodes_[1].position; }

    void set(int position, std::int32_t key) {
        int v = leaves_ + position - 1;
        nodes_[static_cast<std::size_t>(v)].key = key;
        for (v /= 2; v >= 1; v /= 2) {
            pull(v);
        }
    }
    void takeOut(int position) { set(position, out_); }

  private:
    struct Node {
        std::int32_t key;
        int position;
    };

    void pull(int v) {
        const Node& a = nodes_[static_cast<std::size_t>(2 * v)];
        const Node& b = nodes_[static_cast<std::size_t>(2 * v + 1)];
        // The left child covers the lower positions, so it wins ties.
        const bool left = largest ? a.key >= b.key : a.key <= b.key;
        nodes_[static_cast<std::size_t>(v)] =
            Node{left ? a.key : b.key, left ? a.position : b.position};
    }

    static constexpr std::int32_t out_ = largest ? std::numeric_limits<std::int32_t>::min()
                                                 : std::numeric_limits<std::int32_t>::max();
    int leaves_ = 1;
    std::vector<Node> nodes_;
};

void exchange(SkyplotState& s, int i, int j) {
    const auto a = static_cast<std::size_t>(i);
    const auto b = static_cast<std::size_t>(j);
    std::swap(s.stars[a], s.stars[b]);
    std::swap(s.starMagText[a], s.starMagText[b]);
    std::swap(s.starLegend[a], s.starLegend[b]);
}

// One selection pass over positions 1 to count: each step puts the first best
// of the remaining positions at the front of them by one exchange.
template <bool largest>
void selectionPass(SkyplotState& s, int count) {
    if (count < 2) {
        return;
    }
    SelectionTree<largest> tree(s.stars, count);
    for (int i = 1; i < count; ++i) {
        const int best = tree.best();
        if (best != i) {
            exchange(s, i, best);
            tree.set(best, s.stars[static_cast<std::size_t>(best)].mag);
        }
        tree.takeOut(i);
    }
}

}  // namespace

void createStarTable(SkyplotState& s, std::int16_t count) {
    if (count < 0) {
        count = 0;
    }
    s.starCount = count;
    auto n = static_cast<std::size_t>(count) + 1;
    s.stars.assign(n, StarRecord{});
    s.starMagText.assign(n, std::string());
    s.starLegend.assign(n, std::string());
    s.starLetter.assign(n, std::string());
    s.visibleStars.assign(n, 0);
    s.visibleCount = 0;
    s.minX = 2000000;
    s.maxX = 0;
    s.minY = 2000000;
    s.maxY = 0;
    s.magBrightest = 32767;
    s.magFaintest = 0;
}

void storeStar(SkyplotState& s, int i, const StarRecord& star, const std::string& magText,
               const std::string& legend) {
    auto at = static_cast<std::size_t>(i);
    s.stars[at] = star;
    s.starMagText[at] = magText;
    s.starLegend[at] = legend;
    s.starLetter[at].clear();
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

void orderStars(SkyplotState& s) {
    const int n = s.starCount;
    if (n <= 1) {
        return;
    }
    s.screen.printText("Sorting... ");
    // Faintest first over the whole table.
    selectionPass<true>(s, n);
    // The stars with a magnitude above 0 now lead; order them brightest first,
    // leaving those of 0 or less at the end in descending order.
    int k = n;
    while (s.stars[static_cast<std::size_t>(k)].mag <= 0 && k >= 2) {
        --k;
    }
    selectionPass<false>(s, k);
}

void computeHomeView(SkyplotState& s) {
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

}  // namespace skyplot
