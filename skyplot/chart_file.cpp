#include "chart_file.h"

namespace skyplot {

std::int16_t loadChart(SkyplotState& s, const std::string& fileName) {
    (void)fileName;
    s.starCount = 0;
    return 0;
}

}  // namespace skyplot
