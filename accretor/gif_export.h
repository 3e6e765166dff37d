// accretor's animation as a file: the frames the window shows at chosen
// settings, drawn on the headless backend by the program's own frame cycle,
// written as an animated GIF.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli.h"
#include "model.h"

namespace accretor {

// One shown page: colour indices and the palette (0xRRGGBB).
struct ShownFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::array<std::uint32_t, 16> palette{};
};

// Hands each of the first options.frames frames the window shows after
// start-up with the given settings and no key pressed (the idle outbursts
// included) to `take`, as the frame cycle shows it, with the state after the
// frame. Nothing is kept.
void playFrames(const ExportOptions& options,
                const std::function<void(const ShownFrame&, const AccretorState&)>& take);

// The same frames, kept.
std::vector<ShownFrame> recordFrames(const ExportOptions& options);

// The size of the exported picture: the screen stretched to 480 rows (only
// its viewport with --no-keys), and the light-curve strip under it.
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize pictureSize(const ExportOptions& options);

// The GIF frame delay in hundredths of a second: the frame pause of the start
// speed setting (11), rounded.
int gifDelayCentiseconds();

// The row of a height-row page that row y of the 480-row picture shows.
int stretchedSourceRow(int y, int height);

// The whole export: an animated GIF (GIF89a, looping), each frame stretched
// to 4:3 as the window shows it (each picture row shows the page row under its
// centre), with its 16 colours, encoded as the frame cycle shows it. The
// file, or one line "accretor: ..." on err and no file. Returns the exit status
// (0, or 1 when the file cannot be written).
int runGifExport(const ExportOptions& options, std::ostream& err);

}  // namespace accretor
