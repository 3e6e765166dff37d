// The conversion of a page into window pixels.
#include "display/frame_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "display/display.h"

namespace {

TEST(FrameToArgb, MapsIndicesThroughThePaletteIntoOpaqueRows) {
    auto palette = display::defaultPalette();
    palette[3] = 0x123456;
    const std::uint8_t pixels[] = {0, 12, 3, 15, 1, 0x1C};  // 0x1C keeps its low bits: 12
    display::Frame frame;
    frame.pixels = pixels;
    frame.width = 3;
    frame.height = 2;
    frame.palette = &palette;
    std::vector<std::uint32_t> out(2 * 5, 0xDEADBEEF);  // rows of 5, 2 of them padding
    display::frameToArgb(frame, out.data(), 5);
    const std::vector<std::uint32_t> expected = {0xFF000000, 0xFFFF5555, 0xFF123456, 0xDEADBEEF,
                                                 0xDEADBEEF, 0xFFFFFFFF, 0xFF0000AA, 0xFFFF5555,
                                                 0xDEADBEEF, 0xDEADBEEF};
    EXPECT_EQ(out, expected);
}

}  // namespace
