#include "frame_pixels.h"

#include <array>

namespace display {

void frameToArgb(const Frame& frame, std::uint32_t* out, std::size_t stridePixels) {
    if (frame.pixels == nullptr || frame.palette == nullptr || out == nullptr) {
        return;
    }
    // One lookup per pixel into a table with the alpha already set.
    std::array<std::uint32_t, 16> argb{};
    for (std::size_t i = 0; i < argb.size(); ++i) {
        argb[i] = 0xFF000000u | ((*frame.palette)[i] & 0xFFFFFFu);
    }
    const std::size_t width = frame.width > 0 ? static_cast<std::size_t>(frame.width) : 0;
    for (int row = 0; row < frame.height; ++row) {
        const std::uint8_t* src = frame.pixels + static_cast<std::size_t>(row) * width;
        std::uint32_t* dst = out + static_cast<std::size_t>(row) * stridePixels;
        for (std::size_t x = 0; x < width; ++x) {
            dst[x] = argb[src[x] & 15u];
        }
    }
}

}  // namespace display
