#include "star_table.h"

namespace skyplot {

void createStarTable(SkyplotState& s, std::int16_t count) {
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
}

void orderStars(SkyplotState&) {}
void computeHomeView(SkyplotState&) {}

}  // namespace skyplot
