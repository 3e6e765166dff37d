// Turns a frame of colour indices into 32-bit ARGB pixels, the form a window
// texture takes. Kept apart from the window backend so it can be measured and
// tested without a window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend.h"

namespace display {

// Writes frame.height rows of frame.width opaque ARGB8888 pixels; row r starts
// at out + r * stridePixels. Indices use their low four bits.
void frameToArgb(const Frame& frame, std::uint32_t* out, std::size_t stridePixels);

}  // namespace display
