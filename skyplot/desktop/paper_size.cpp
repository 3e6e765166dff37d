#include "skyplot/desktop/paper_size.h"

#include <paper.h>

#include <cstdlib>
#include <string>

namespace skyplot {

PaperSize systemPaperSize() {
    constexpr double kMmPerPoint = 25.4 / 72.0;
    PaperSize result = a4Paper();
    if (paperinit() != 0) {
        return result;
    }
    char* name = systempapername();
    if (name != nullptr) {
        const std::optional<PaperSize> known = paperNamed(name);
        const struct paper* info = paperinfo(name);
        if (known) {
            result = *known;
        } else if (info != nullptr) {
            // Another size libpaper knows (legal, a5...): taken when the page
            // has room for a readable chart, portrait or not.
            const double width = paperpswidth(info) * kMmPerPoint;
            const double height = paperpsheight(info) * kMmPerPoint;
            if (width >= 120.0 && height >= 160.0 && width <= 600.0 && height <= 900.0) {
                result = {name, width, height};
            }
        }
        std::free(name);
    }
    paperdone();
    return result;
}

}  // namespace skyplot
