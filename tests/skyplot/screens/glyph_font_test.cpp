#include "skyplot/screens/glyph_font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/headless.h"

namespace {

namespace fs = std::filesystem;

fs::path builtFont() {
    const char* dir = std::getenv("LYRAN_BINARY_DIR");
    return fs::path(dir != nullptr ? dir : LYRAN_BINARY_DIR) / "skyplot" / "lyralph.bin";
}

// A chart-mode screen with the font built from the glyph art loaded.
class GlyphFont : public ::testing::Test {
  protected:
    void SetUp() override {
        screen.setScreenMode(display::ScreenMode::Chart);
        ASSERT_TRUE(skyplot::loadGlyphFont(s, builtFont())) << builtFont();
    }

    int width(int code) const { return s.glyphTable[block(code)]; }
    int height(int code) const { return s.glyphTable[block(code) + 2]; }
    // The colour index of one glyph pixel, read from its planes.
    int glyphPixel(int code, int col, int row) const {
        int v = 0;
        for (int plane = 0; plane < 4; ++plane) {
            const std::uint8_t bits = s.glyphTable[block(code) + 4 + row * 4 + plane];
            v |= ((bits >> (7 - col)) & 1) << plane;
        }
        return v;
    }
    // Expects the glyph for code over a black screen with its top-left at (x, y).
    void expectGlyphAt(int code, int x, int y) const {
        for (int row = 0; row < height(code); ++row) {
            for (int col = 0; col < width(code); ++col) {
                ASSERT_EQ(screen.getPixel(x + col, y + row), glyphPixel(code, col, row))
                    << "glyph " << code << " pixel " << col << "," << row;
            }
        }
    }
    int litPixels() const {
        int n = 0;
        for (std::uint8_t v : screen.page(0)) {
            n += v != 0 ? 1 : 0;
        }
        return n;
    }
    static std::size_t block(int code) { return static_cast<std::size_t>(code - 32) * 36; }

    display::HeadlessBackend backend;
    display::Display screen{backend};
    skyplot::SkyplotState s{screen};
};

TEST(GlyphFontFile, BuiltFileHasTheMemoryImageLayout) {
    std::ifstream in(builtFont(), std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), skyplot::kFontFileBytes);
    EXPECT_EQ(bytes[0], 0xFD);
    EXPECT_EQ(bytes[5] | (bytes[6] << 8), 3456);
}

TEST_F(GlyphFont, EveryGlyphFitsEightByEightAndOnlySpaceIsBlank) {
    for (int code = 32; code <= 127; ++code) {
        ASSERT_GE(width(code), 1) << code;
        ASSERT_LE(width(code), 8) << code;
        ASSERT_GE(height(code), 1) << code;
        ASSERT_LE(height(code), 8) << code;
        EXPECT_EQ(s.glyphTable[block(code) + 1], 0) << code;
        EXPECT_EQ(s.glyphTable[block(code) + 3], 0) << code;
        int lit = 0;
        for (int row = 0; row < height(code); ++row) {
            for (int col = 0; col < width(code); ++col) {
                lit += glyphPixel(code, col, row) != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(lit == 0, code == ' ') << code;
    }
}

TEST_F(GlyphFont, EmptyTextStampsNothingAndKeepsX) {
    EXPECT_EQ(skyplot::stampText(s, "", 100, 200), 100);
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(GlyphFont, EachCharacterAdvancesEightPixels) {
    EXPECT_EQ(skyplot::stampText(s, "AB", 100, 200), 116);
    expectGlyphAt('A', 100, 200);
    expectGlyphAt('B', 108, 200);
    EXPECT_EQ(screen.getPixel(99, 200), 0);
}

TEST_F(GlyphFont, StampingTwiceRestoresTheScreen) {
    // A white dot under part of the label, as beside a star.
    screen.drawCircle(104, 203, 5, 15);
    screen.floodFill(104, 203, 15, 15);
    const std::vector<std::uint8_t> before = screen.page(0);
    skyplot::stampText(s, "85=BD+12 345", 100, 200);
    EXPECT_NE(screen.page(0), before);
    // Over the dot the glyph colour is XORed with white.
    bool mixed = false;
    for (int row = 0; row < height('8'); ++row) {
        for (int col = 0; col < width('8'); ++col) {
            const int v = glyphPixel('8', col, row);
            if (v != 0 && before[static_cast<std::size_t>((200 + row) * 640 + 100 + col)] == 15) {
                EXPECT_EQ(screen.getPixel(100 + col, 200 + row), 15 ^ v);
                mixed = true;
            }
        }
    }
    EXPECT_TRUE(mixed);
    skyplot::stampText(s, "85=BD+12 345", 100, 200);
    EXPECT_EQ(screen.page(0), before);
}

// Characters without a glyph, and glyphs that would not lie wholly on the screen,
// are skipped; the rest of the label still goes on at its 8-pixel steps.
TEST_F(GlyphFont, SkippedCharactersStillAdvance) {
    struct Case {
        std::string text;
        int x, y;
        int returned;
        std::vector<std::pair<int, int>> stamped;  // code and x of every glyph drawn
    };
    const std::vector<Case> cases = {
        {std::string("\x01"
                     "A\x80"
                     "B\x1f"),
         10,
         10,
         50,
         {{'A', 18}, {'B', 34}}},
        {"XAB", -8, 100, 16, {{'A', 0}, {'B', 8}}},
        {"ABC", 632, 100, 656, {{'A', 632}}},
        {"AB", 300, 475, 316, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        screen.setScreenMode(display::ScreenMode::Chart);
        EXPECT_EQ(skyplot::stampText(s, c.text, c.x, c.y), c.returned);
        int expectedLit = 0;
        for (const auto& [code, x] : c.stamped) {
            expectGlyphAt(code, x, c.y);
            for (int row = 0; row < height(code); ++row) {
                for (int col = 0; col < width(code); ++col) {
                    expectedLit += glyphPixel(code, col, row) != 0 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(litPixels(), expectedLit);
    }
}

TEST_F(GlyphFont, DamagedGlyphSizeNeverReadsPastItsBlock) {
    // 'A' claims 8 x 200 rows: more than its 36 bytes hold, so nothing is drawn.
    s.glyphTable[block('A') + 2] = 200;
    s.glyphTable[block('B') + 0] = 0xFF;
    s.glyphTable[block('B') + 1] = 0xFF;
    EXPECT_EQ(skyplot::stampText(s, "ABC", 100, 100), 124);
    expectGlyphAt('C', 116, 100);
    EXPECT_EQ(screen.getPixel(100, 100), 0);
}

// A screen covered with every colour in a pattern without symmetry, so that a
// glyph XORed anywhere changes pixels of its own.
void fillPattern(display::Display& screen) {
    std::vector<std::uint8_t>& page = screen.pageForTest(0);
    for (std::size_t i = 0; i < page.size(); ++i) {
        const std::size_t x = i % 640;
        const std::size_t y = i / 640;
        page[i] = static_cast<std::uint8_t>((x * 7 + y * 3 + (x * y) / 5) % 16);
    }
}

// A glyph table of blocks whose sizes cycle through the given ones, with plane
// bytes from a fixed generator.
std::array<std::uint8_t, skyplot::kGlyphTableBytes> glyphTableOfSizes(
    const std::vector<std::pair<int, int>>& sizes) {
    std::array<std::uint8_t, skyplot::kGlyphTableBytes> table{};
    std::uint32_t seed = 7;
    for (std::size_t g = 0; g < 96; ++g) {
        const auto [w, h] = sizes[g % sizes.size()];
        std::uint8_t* b = table.data() + g * 36;
        b[0] = static_cast<std::uint8_t>(w & 0xFF);
        b[1] = static_cast<std::uint8_t>(w >> 8);
        b[2] = static_cast<std::uint8_t>(h & 0xFF);
        b[3] = static_cast<std::uint8_t>(h >> 8);
        for (std::size_t i = 4; i < 36; ++i) {
            seed = seed * 1103515245u + 12345u;
            b[i] = static_cast<std::uint8_t>(seed >> 16);
        }
    }
    return table;
}

// Odd blocks: valid sizes up to the 36 bytes (wider than 8 pixels with fewer
// rows) and invalid ones.
std::array<std::uint8_t, skyplot::kGlyphTableBytes> oddGlyphTable() {
    return glyphTableOfSizes({{8, 8},
                              {6, 7},
                              {1, 1},
                              {7, 8},
                              {9, 4},
                              {16, 4},
                              {17, 2},
                              {24, 2},
                              {32, 1},
                              {64, 1},
                              {65, 1},
                              {8, 9},
                              {0, 5},
                              {3, 0},
                              {2, 3},
                              {0xFFFF, 1},
                              {5, 0x100}});
}

// Blocks at most 8 pixels wide of every height up to 8, and invalid ones.
std::array<std::uint8_t, skyplot::kGlyphTableBytes> narrowGlyphTable() {
    return glyphTableOfSizes(
        {{8, 8}, {5, 1}, {1, 8}, {7, 3}, {8, 9}, {0, 5}, {3, 0}, {2, 6}, {6, 2}, {4, 7}, {5, 8}});
}

// Stamping from the decoded glyphs gives exactly what the glyph blocks give
// through putImage: every glyph of the real font and of a table of odd blocks,
// at positions inside the screen and across each edge, with and without a
// viewport, on a patterned screen.
TEST_F(GlyphFont, DecodedStampingMatchesPutImageOfTheBlock) {
    const std::vector<int> xs = {-9, -1, 0, 1, 100, 575, 576, 631, 632, 633, 634, 639, 640};
    const std::vector<int> ys = {-8, -1, 0, 1, 200, 471, 472, 473, 474, 479, 480};
    const std::array<std::uint8_t, skyplot::kGlyphTableBytes> realFont = s.glyphTable;
    display::HeadlessBackend referenceBackend;
    display::Display reference{referenceBackend};
    for (const bool odd : {false, true}) {
        for (const bool viewport : {false, true}) {
            SCOPED_TRACE(std::string(odd ? "odd blocks" : "real font") +
                         (viewport ? ", viewport" : ""));
            s.glyphTable = odd ? oddGlyphTable() : realFont;
            for (display::Display* d : {&screen, &reference}) {
                d->setScreenMode(display::ScreenMode::Chart);
                fillPattern(*d);
                if (viewport) {
                    d->setViewport(20, 30, 600, 400);
                }
            }
            for (int code = 32; code <= 127; ++code) {
                const std::span<const std::uint8_t> glyph(s.glyphTable.data() + block(code), 36);
                const std::string text(1, static_cast<char>(code));
                for (int y : ys) {
                    for (int x : xs) {
                        EXPECT_EQ(skyplot::stampText(s, text, x, y), x + 8);
                        reference.putImage(x, y, glyph, display::PutAction::Xor);
                    }
                }
                ASSERT_EQ(screen.page(0), reference.page(0)) << "glyph " << code;
            }
        }
    }
}

// The stamper's straight path gives what stampText gives, text for text, on a
// patterned screen: texts of every length up to past the screen's width, with
// codes without a glyph, at positions inside the screen, across each edge and
// near the end of the int range; for the real font, for narrow blocks of every
// height with refused ones among them, and for odd blocks wider than 8 pixels
// (which the stamper leaves to stampText); with and without a viewport.
TEST_F(GlyphFont, TextStamperMatchesStampText) {
    const std::vector<int> xs = {-9, -8, -1, 0, 1, 100, 555, 560, 568, 575, 576,
                                 584, 631, 632, 633, 639, 640, 2147483639};
    const std::vector<int> ys = {-8, -1, 0, 1, 200, 471, 472, 473, 479, 480};
    const std::string codes = std::string("BD+0123456789=Aabgy ~", 21) +
                              std::string("\0\x01\x1F\x7F\x80\xFF", 6);
    std::vector<std::string> texts = {"", "BD+12345", std::string(80, 'W'),
                                      std::string(81, 'B'), std::string(300, '8')};
    std::uint32_t seed = 11;
    for (int n = 0; n < 40; ++n) {
        seed = seed * 1103515245u + 12345u;
        std::string text(static_cast<std::size_t>((seed >> 16) % 13), ' ');
        for (char& c : text) {
            seed = seed * 1103515245u + 12345u;
            c = codes[(seed >> 16) % codes.size()];
        }
        texts.push_back(text);
    }
    const std::array<std::uint8_t, skyplot::kGlyphTableBytes> realFont = s.glyphTable;
    display::HeadlessBackend referenceBackend;
    display::Display reference{referenceBackend};
    skyplot::SkyplotState r{reference};
    for (const int font : {0, 1, 2}) {
        for (const bool viewport : {false, true}) {
            SCOPED_TRACE("font " + std::to_string(font) + (viewport ? ", viewport" : ""));
            s.glyphTable = font == 0 ? realFont : font == 1 ? narrowGlyphTable() : oddGlyphTable();
            r.glyphTable = s.glyphTable;
            skyplot::prepareGlyphs(s);
            EXPECT_EQ(s.glyphRowsExact, font != 2);
            for (display::Display* d : {&screen, &reference}) {
                d->setScreenMode(display::ScreenMode::Chart);
                fillPattern(*d);
                if (viewport) {
                    d->setViewport(20, 30, 600, 400);
                }
            }
            const skyplot::TextStamper stamper(s);
            for (const std::string& text : texts) {
                for (int y : ys) {
                    for (int x : xs) {
                        ASSERT_EQ(stamper.stamp(text, x, y), skyplot::stampText(r, text, x, y))
                            << "text of " << text.size() << " at " << x << "," << y;
                    }
                }
                ASSERT_EQ(screen.page(0), reference.page(0)) << "text of " << text.size();
            }
        }
    }
}

// The decoded form put with each action against putImage of the block itself,
// for the odd blocks, including refusals.
TEST(DecodedImage, EveryActionMatchesPutImage) {
    const std::array<std::uint8_t, skyplot::kGlyphTableBytes> table = oddGlyphTable();
    display::HeadlessBackend backendA;
    display::HeadlessBackend backendB;
    display::Display decoded{backendA};
    display::Display plain{backendB};
    for (display::Display* d : {&decoded, &plain}) {
        d->setScreenMode(display::ScreenMode::Chart);
        fillPattern(*d);
    }
    const std::vector<std::pair<int, int>> at = {{0, 0},   {317, 41}, {632, 472}, {576, 479},
                                                 {639, 0}, {-1, 5},   {600, 479}};
    for (const auto action :
         {display::PutAction::Or, display::PutAction::And, display::PutAction::InvertedCopy,
          display::PutAction::Copy, display::PutAction::Xor}) {
        for (std::size_t g = 0; g < 96; ++g) {
            const std::span<const std::uint8_t> block(table.data() + g * 36, 36);
            const display::PixelImage image = display::decodeImage(block);
            for (const auto& [x, y] : at) {
                ASSERT_EQ(decoded.putPixels(x, y, image, action),
                          plain.putImage(x, y, block, action))
                    << "block " << g << " at " << x << "," << y;
            }
            ASSERT_EQ(decoded.page(0), plain.page(0))
                << "block " << g << " action " << static_cast<int>(action);
        }
    }
}

TEST(GlyphFontLoad, LengthFieldIsNeverTrustedBeyondTheTable) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    skyplot::SkyplotState s(screen);
    const fs::path file = fs::temp_directory_path() / "lyran-glyph-length-test.bin";
    {
        // A length of 0xFFFF over a file holding 4000 data bytes of 0x55.
        std::ofstream out(file, std::ios::binary);
        const std::string header = std::string("\xFD\0\0\0\0\xFF\xFF", 7);
        out << header << std::string(4000, '\x55');
    }
    EXPECT_TRUE(skyplot::loadGlyphFont(s, file));
    for (std::uint8_t b : s.glyphTable) {
        ASSERT_EQ(b, 0x55);
    }
    fs::remove(file);
    EXPECT_FALSE(skyplot::loadGlyphFont(s, file));
}

}  // namespace
