// Console glyphs for the text grid, generated at build time from the Terminus
// console fonts (SIL Open Font License 1.1) by tools/psf2cpp.
#pragma once

#include <cstdint>

namespace display {

// Rows of each glyph, indexed by character code (Latin-1), leftmost pixel in the top bit.
extern const std::uint8_t kConsoleFont16[256][16];
extern const std::uint8_t kConsoleFont14[256][14];

}  // namespace display
