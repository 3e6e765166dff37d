// accretor's animation as a file: the frames the window shows at chosen
// settings, drawn on the headless backend by the program's own frame cycle,
// written as an animated GIF.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli.h"

namespace accretor {

// One shown page: colour indices and the palette (0xRRGGBB).
struct ShownFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::array<std::uint32_t, 16> palette{};
};

// The first options.frames frames the window shows after start-up with the
// given settings and no key pressed (the idle outbursts included).
std::vector<ShownFrame> recordFrames(const ExportOptions& options);

// The GIF frame delay in hundredths of a second: the frame pause of the start
// speed setting (11), rounded.
int gifDelayCentiseconds();

// An animated GIF (GIF89a, looping) of the frames, each stretched to 640 x 480
// as the window shows it (each window row shows the page row under its
// centre), with its 16 colours. Empty when giflib fails.
std::vector<std::uint8_t> encodeGif(const std::vector<ShownFrame>& frames, int delayCs);

// The row of a height-row page that row y of the 480-row picture shows.
int stretchedSourceRow(int y, int height);

// The whole export: the file, or one line "accretor: ..." on err and no file.
// Returns the exit status (0, or 1 when the file cannot be written).
int runGifExport(const ExportOptions& options, std::ostream& err);

}  // namespace accretor
