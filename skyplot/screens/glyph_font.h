// The chart label font "lyralph.bin": its check and loading, and stamping text
// with it at any pixel position.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>

#include "skyplot/state.h"

namespace skyplot {

// The font file is a 7-byte header followed by the 3456-byte glyph table.
constexpr std::uintmax_t kFontFileBytes = 7 + kGlyphTableBytes;  // 3463

// Fills glyphTable from the font file: the header, then as many bytes as its
// length field gives, but never more than the table holds. Returns false when
// the file cannot be read.
bool loadGlyphFont(SkyplotState& s, const std::filesystem::path& file);

// Stamps the characters of text with XOR, the first glyph's top-left corner at
// (x, y); each character advances 8 pixels. Returns the x after the last glyph.
int stampText(SkyplotState& s, std::string_view text, int x, int y);

// Decodes the glyph blocks of glyphTable for stamping, unless they are already
// decoded from the table as it is now.
void prepareGlyphs(SkyplotState& s);
// stampText for a caller that has called prepareGlyphs and has not changed
// glyphTable since: a drawing that stamps many labels checks the table once.
inline int stampPreparedText(SkyplotState& s, std::string_view text, int x, int y) {
    constexpr int kAdvance = 8;
    const int width = s.screen.width();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (x >= width) {
            // No glyph from here on lands on the screen: only the width counts.
            const auto rest = static_cast<long long>(text.size() - i) * kAdvance;
            const long long end = static_cast<long long>(x) + rest;
            return end > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                         : static_cast<int>(end);
        }
        const int code = static_cast<unsigned char>(text[i]);
        if (code >= 32 && code <= 127) {
            // A glyph not wholly on the screen is refused and the rest of the
            // label goes on.
            s.screen.xorPixels(x, y, s.glyphImages[static_cast<std::size_t>(code - 32)]);
        }
        // Saturating: a label may start anywhere an int reaches.
        x = x > std::numeric_limits<int>::max() - kAdvance ? std::numeric_limits<int>::max()
                                                           : x + kAdvance;
    }
    return x;
}

// Stamps texts as stampPreparedText does. A text that lies wholly inside the
// page, with the viewport the whole screen, is stamped straight into the
// page's pixels from glyphRows without a check per glyph; any other text goes
// through stampPreparedText. Made after prepareGlyphs, for a pass in which the
// glyphs, the viewport and the drawn page stay as they are.
class TextStamper {
  public:
    explicit TextStamper(SkyplotState& s)
        : s_(s),
          page_(s.glyphRowsExact ? s.screen.wholeDrawnPage() : nullptr),
          width_(s.screen.width()),
          height_(s.screen.height()),
          rows_(s.glyphRows.data()) {}

    int stamp(std::string_view text, int x, int y) const {
        constexpr int kAdvance = 8;
        constexpr int kRows = 8;
        if (page_ == nullptr || x < 0 || y < 0 || y > height_ - kRows ||
            text.size() > static_cast<std::size_t>(width_ / kAdvance) ||
            x > width_ - kAdvance * static_cast<int>(text.size())) {
            return stampPreparedText(s_, text, x, y);
        }
        const std::ptrdiff_t width = width_;
        std::uint8_t* cell = page_ + y * width + x;
        for (const char c : text) {
            const std::uint64_t* glyph = rows_[static_cast<unsigned char>(c)].data();
            std::uint8_t* line = cell;
            // Every row, also one without pixels (which changes nothing): no
            // branch per row.
            for (int row = 0; row < kRows; ++row) {
                std::uint64_t screen = 0;
                std::memcpy(&screen, line, 8);
                screen ^= glyph[row];
                std::memcpy(line, &screen, 8);
                line += width;
            }
            cell += kAdvance;
        }
        return x + kAdvance * static_cast<int>(text.size());
    }

  private:
    SkyplotState& s_;
    std::uint8_t* page_;
    int width_;
    int height_;
    const std::array<std::uint64_t, 8>* rows_;
};

}  // namespace skyplot
