#include "skyplot/screens/glyph_font.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>

namespace skyplot {

bool loadGlyphFont(SkyplotState& s, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<std::uint8_t, 7> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) {
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(header[5] | (header[6] << 8));
    const std::size_t wanted = std::min(length, s.glyphTable.size());
    s.glyphTable.fill(0);
    in.read(reinterpret_cast<char*>(s.glyphTable.data()), static_cast<std::streamsize>(wanted));
    prepareGlyphs(s);
    return static_cast<std::size_t>(in.gcount()) == wanted;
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
    s.glyphImagesSource = s.glyphTable;
    s.glyphImagesReady = true;
}

int stampText(SkyplotState& s, std::string_view text, int x, int y) {
    prepareGlyphs(s);
    return stampPreparedText(s, text, x, y);
}

}  // namespace skyplot
