// The layers of a page's dots give the picture of drawing every dot in table
// order: dots of a layer never touch, a dot lies above every earlier dot it
// touches, and only dots that later dots cover whole are left out.
#include "skyplot/page/dot_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace skyplot::testing {
namespace {

ChartPage pageOf(const std::vector<PageStar>& stars) {
    ChartPage page;
    page.frame = {10.0, 10.0, 110.0, 110.0};
    page.ring_mm = 0.45;
    page.stars = stars;
    return page;
}

bool touch(const PageStar& a, const PageStar& b, double ring) {
    return std::hypot(a.x - b.x, a.y - b.y) < a.radius + b.radius + 2 * ring;
}

TEST(DotLayers, TouchingDotsKeepTheirOrderAndCoveredDotsGo) {
    // A big dot under a ring of later dots that cover it whole, a big dot that
    // later dots cover only in part, and a crowd of random dots.
    std::vector<PageStar> stars = {{1, 30.0, 30.0, 1.0}, {2, 70.0, 30.0, 3.0}};
    int index = 3;
    for (int k = 0; k < 9; ++k) {
        stars.push_back({index++, 28.5 + (k % 3) * 1.5, 28.5 + (k / 3) * 1.5, 1.2});
    }
    stars.push_back({index++, 71.0, 30.0, 1.0});
    std::mt19937 random(5);
    std::uniform_real_distribution<double> place(15.0, 105.0);
    std::uniform_real_distribution<double> size(0.9, 4.5);
    for (int k = 0; k < 600; ++k) {
        stars.push_back({index++, place(random), 40.0 + place(random) / 2, size(random)});
    }
    const ChartPage page = pageOf(stars);
    const std::vector<std::vector<const PageStar*>> layers = dotLayers(page);

    std::map<int, std::size_t> layerOf;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        for (const PageStar* s : layers[l]) {
            EXPECT_EQ(layerOf.count(s->index), 0u) << "star " << s->index << " twice";
            layerOf[s->index] = l;
        }
        for (std::size_t a = 0; a < layers[l].size(); ++a) {
            for (std::size_t b = a + 1; b < layers[l].size(); ++b) {
                EXPECT_FALSE(touch(*layers[l][a], *layers[l][b], page.ring_mm))
                    << "stars " << layers[l][a]->index << " and " << layers[l][b]->index;
            }
        }
    }
    EXPECT_EQ(layerOf.count(1), 0u) << "the covered dot is drawn";
    EXPECT_EQ(layerOf.count(2), 1u) << "the dot covered in part is left out";
    EXPECT_GT(layerOf.size(), 300u);
    for (std::size_t i = 0; i < stars.size(); ++i) {
        for (std::size_t j = i + 1; j < stars.size(); ++j) {
            if (layerOf.count(stars[i].index) == 1 && layerOf.count(stars[j].index) == 1 &&
                touch(stars[i], stars[j], page.ring_mm)) {
                EXPECT_LT(layerOf[stars[i].index], layerOf[stars[j].index])
                    << "stars " << stars[i].index << " and " << stars[j].index;
            }
        }
    }
    // A dot left out is covered whole: every point of its white disc lies in
    // the white disc of a later dot.
    for (std::size_t i = 0; i < stars.size(); ++i) {
        if (layerOf.count(stars[i].index) == 1) {
            continue;
        }
        const PageStar& s = stars[i];
        const double reach = s.radius + page.ring_mm;
        for (int a = 0; a < 72; ++a) {
            for (const double f : {0.0, 0.5, 1.0}) {
                const double px = s.x + f * reach * std::cos(a * std::numbers::pi / 36);
                const double py = s.y + f * reach * std::sin(a * std::numbers::pi / 36);
                bool inLater = false;
                for (std::size_t j = i + 1; j < stars.size() && !inLater; ++j) {
                    inLater = std::hypot(px - stars[j].x, py - stars[j].y) <=
                              stars[j].radius + page.ring_mm;
                }
                EXPECT_TRUE(inLater) << "star " << s.index << " left out but not covered";
            }
        }
    }
}

}  // namespace
}  // namespace skyplot::testing
