#include "glyph_font.h"

namespace skyplot {

int stampText(SkyplotState& s, std::string_view text, int x, int y) {
    (void)s;
    (void)y;
    return x + 8 * static_cast<int>(text.size());
}

}  // namespace skyplot
