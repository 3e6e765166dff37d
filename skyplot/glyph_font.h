// The chart label font "lyralph.bin": its check and loading, and stamping text
// with it at any pixel position.
#pragma once

#include <string_view>

#include "state.h"

namespace skyplot {

// Stamps the characters of text with XOR, the first glyph's top-left corner at
// (x, y); each character advances 8 pixels. Returns the x after the last glyph.
int stampText(SkyplotState& s, std::string_view text, int x, int y);

}  // namespace skyplot
