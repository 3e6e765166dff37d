// Turns the glyph art of skyplot's label font into the font file "lyralph.bin".
//
// The art file holds one glyph for every character code 32 to 127. A glyph
// starts with a header line "[c]" (the character itself) or "[nnn]" (its
// decimal code, for characters that cannot be written plainly), followed by its
// pixel rows, top row first: one character per pixel, '.' for colour 0 and a
// hexadecimal digit for a colour index. All rows of a glyph have the same length;
// a glyph is 1 to 8 pixels wide and 1 to 8 rows high. Lines starting with ';' and
// empty lines are ignored.
//
// The font file is a memory image: a 7-byte header (marker 0xFD, segment and
// offset words, the image length 3456) and then 96 image blocks of 36 bytes each:
// width and height as little-endian words, then per row the four colour planes
// as one byte each, the leftmost pixel in the top bit; unused rows stay zero.
//
// usage: make_glyph_font ART.txt OUTPUT.bin
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFirstCode = 32;
constexpr int kGlyphCount = 96;
constexpr int kBlockBytes = 36;
constexpr int kMaxSide = 8;
constexpr std::uint16_t kTableBytes = kGlyphCount * kBlockBytes;  // 3456

struct Glyph {
    int code = -1;
    int line = 0;  // where its header stands, for messages
    std::vector<std::string> rows;
};

// The character code named by a header line, or nothing when the line is no header.
std::optional<int> headerCode(const std::string& line) {
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') {
        return std::nullopt;
    }
    const std::string inner = line.substr(1, line.size() - 2);
    if (inner.size() == 1) {
        return static_cast<unsigned char>(inner[0]);
    }
    int value = 0;
    for (char c : inner) {
        if (c < '0' || c > '9' || value > 1000) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The colour index of one art character, or -1 for a character that is no pixel.
int pixelColour(char c) {
    if (c == '.') {
        return 0;
    }
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool fail(const std::string& art, int line, const std::string& message) {
    std::cerr << art << ":" << line << ": " << message << "\n";
    return false;
}

bool readArt(const std::string& art, std::vector<Glyph>& glyphs) {
    std::ifstream in(art);
    if (!in) {
        std::cerr << "cannot open " << art << "\n";
        return false;
    }
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (std::optional<int> code = headerCode(line)) {
            glyphs.push_back(Glyph{*code, lineNumber, {}});
            continue;
        }
        if (glyphs.empty()) {
            return fail(art, lineNumber, "pixel row before the first glyph header");
        }
        for (char c : line) {
            if (pixelColour(c) < 0) {
                return fail(art, lineNumber, std::string("not a pixel: '") + c + "'");
            }
        }
        glyphs.back().rows.push_back(line);
    }
    return true;
}

bool encode(const std::string& art, const std::vector<Glyph>& glyphs,
            std::array<std::uint8_t, kTableBytes>& table) {
    std::array<bool, kGlyphCount> seen{};
    for (const Glyph& g : glyphs) {
        if (g.code < kFirstCode || g.code >= kFirstCode + kGlyphCount) {
            return fail(art, g.line, "code " + std::to_string(g.code) + " is outside 32 to 127");
        }
        const int slot = g.code - kFirstCode;
        if (seen[static_cast<std::size_t>(slot)]) {
            return fail(art, g.line, "second glyph for code " + std::to_string(g.code));
        }
        seen[static_cast<std::size_t>(slot)] = true;
        const int height = static_cast<int>(g.rows.size());
        const int width = height > 0 ? static_cast<int>(g.rows.front().size()) : 0;
        if (height < 1 || height > kMaxSide || width < 1 || width > kMaxSide) {
            return fail(art, g.line, "a glyph must be 1 to 8 pixels wide and high");
        }
        for (const std::string& row : g.rows) {
            if (static_cast<int>(row.size()) != width) {
                return fail(art, g.line, "rows of different lengths");
            }
        }
        std::uint8_t* block = table.data() + slot * kBlockBytes;
        block[0] = static_cast<std::uint8_t>(width);
        block[1] = 0;
        block[2] = static_cast<std::uint8_t>(height);
        block[3] = 0;
        for (int r = 0; r < height; ++r) {
            for (int col = 0; col < width; ++col) {
                const int colour =
                    pixelColour(g.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)]);
                for (int plane = 0; plane < 4; ++plane) {
                    if ((colour >> plane) & 1) {
                        block[4 + r * 4 + plane] |= static_cast<std::uint8_t>(0x80 >> col);
                    }
                }
            }
        }
    }
    for (int slot = 0; slot < kGlyphCount; ++slot) {
        if (!seen[static_cast<std::size_t>(slot)]) {
            std::cerr << art << ": no glyph for code " << slot + kFirstCode << "\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_glyph_font ART.txt OUTPUT.bin\n";
        return 2;
    }
    std::vector<Glyph> glyphs;
    std::array<std::uint8_t, kTableBytes> table{};
    if (!readArt(argv[1], glyphs) || !encode(argv[1], glyphs, table)) {
        return 1;
    }
    // Header: marker, segment and offset of the saved image (0xA000:0000, unused
    // by the loader), and the image length.
    const std::array<std::uint8_t, 7> header = {
        0xFD, 0x00, 0xA0, 0x00, 0x00, kTableBytes & 0xFF, kTableBytes >> 8};
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out.write(reinterpret_cast<const char*>(table.data()), table.size());
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
