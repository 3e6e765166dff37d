#include "skyplot/screens/glyph_font.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>

#include "base/regular_file.h"

namespace skyplot {

namespace {

// Reads up to count bytes; returns how many were read.
std::size_t readUpTo(int fd, std::uint8_t* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, into + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

bool loadGlyphFont(SkyplotState& s, const std::filesystem::path& file) {
    // Only a regular file: a pipe put under the name would wait for ever.
    const int fd = lyran::openRegularFile(file.c_str());
    if (fd < 0) {
        return false;
    }
    std::array<std::uint8_t, 7> header{};
    if (readUpTo(fd, header.data(), header.size()) != header.size()) {
        ::close(fd);
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(header[5] | (header[6] << 8));
    const std::size_t wanted = std::min(length, s.glyphTable.size());
    s.glyphTable.fill(0);
    const std::size_t got = readUpTo(fd, s.glyphTable.data(), wanted);
    ::close(fd);
    prepareGlyphs(s);
    return got == wanted;
}

void prepareGlyphs(SkyplotState& s) {
    if (s.glyphImagesReady && s.glyphImagesSource == s.glyphTable) {
        return;
    }
    // Each glyph is decoded from its own 36-byte block, so a damaged width or
    // height in the table can never reach past the glyph: such a block decodes
    // to nothing, as putImage refuses it.
    for (std::size_t g = 0; g < s.glyphImages.size(); ++g) {
        const std::span<const std::uint8_t> block(s.glyphTable.data() + g * kGlyphBlockBytes,
                                                  kGlyphBlockBytes);
        s.glyphImages[g] = display::decodeImage(block);
    }
    // The rows by character code; exact while every glyph is at most 8
    // pixels wide and 8 high, as xorPixels stamps such a glyph row by row.
    s.glyphRows = {};
    s.glyphRowsExact = true;
    for (std::size_t g = 0; g < s.glyphImages.size(); ++g) {
        const display::PixelImage& image = s.glyphImages[g];
        if (image.width < 1) {
            continue;  // refused wherever it is put: no pixels
        }
        if (image.stride != 8 || image.height > 8) {
            s.glyphRowsExact = false;
            continue;
        }
        for (int row = 0; row < image.height; ++row) {
            std::memcpy(&s.glyphRows[g + 32][static_cast<std::size_t>(row)],
                        image.pixels.data() + static_cast<std::size_t>(row) * 8, 8);
        }
    }
    s.glyphImagesSource = s.glyphTable;
    s.glyphImagesReady = true;
}

int stampText(SkyplotState& s, std::string_view text, int x, int y) {
    prepareGlyphs(s);
    return stampPreparedText(s, text, x, y);
}

}  // namespace skyplot
