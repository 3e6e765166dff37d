#include "glyph_font.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>

namespace skyplot {

namespace {

constexpr int kFirstCode = 32;
constexpr int kLastCode = 127;
constexpr int kAdvance = 8;

}  // namespace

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
    return static_cast<std::size_t>(in.gcount()) == wanted;
}

int stampText(SkyplotState& s, std::string_view text, int x, int y) {
    for (char ch : text) {
        const int code = static_cast<unsigned char>(ch);
        if (code >= kFirstCode && code <= kLastCode) {
            // Each glyph goes out as its own 36-byte block, so a damaged width or
            // height in the table can never make putImage read past the glyph.
            // A glyph not wholly on the screen is refused by putImage and the
            // rest of the label goes on.
            const std::size_t at = static_cast<std::size_t>(code - kFirstCode) * kGlyphBlockBytes;
            const std::span<const std::uint8_t> block(s.glyphTable.data() + at, kGlyphBlockBytes);
            s.screen.putImage(x, y, block, display::PutAction::Xor);
        }
        x += kAdvance;
    }
    return x;
}

}  // namespace skyplot
