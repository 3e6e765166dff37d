#include "skyplot/output/indexed_png.h"

#include <png.h>
#include <zlib.h>

#include <array>

namespace skyplot {

namespace {

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

// libpng reports errors by longjmp; everything it touches is plain data, and
// the vectors are made before setjmp.
bool encode(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& indices,
            std::uint32_t width, std::uint32_t height, const std::array<png_color, 16>& palette,
            std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // Row filters do not help paletted pictures, and run-length matching
    // suits a chart's runs of one colour: on a crowded chart a quarter of the
    // default's time for a file no larger.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_strategy(png, Z_RLE);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(indices.data() + static_cast<std::size_t>(y) * width);
    }
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> pngFromBmp(std::span<const std::uint8_t> bmp) {
    constexpr std::size_t kPixelDataOffset = 118;
    if (bmp.size() < kPixelDataOffset || bmp[0] != 'B' || bmp[1] != 'M' ||
        le32(bmp, 10) != kPixelDataOffset || le32(bmp, 14) != 40 || le16(bmp, 28) != 4 ||
        le32(bmp, 30) != 0) {
        return std::nullopt;
    }
    const std::uint32_t width = le32(bmp, 18);
    const std::uint32_t height = le32(bmp, 22);
    if (width == 0 || width > 4096 || height == 0 || height > 4096) {
        return std::nullopt;
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8 * 4;
    if (bmp.size() < kPixelDataOffset + rowBytes * height) {
        return std::nullopt;
    }
    std::array<png_color, 16> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = 54 + 4 * i;  // blue, green, red, 0
        palette[i] = png_color{bmp[at + 2], bmp[at + 1], bmp[at]};
    }
    // The BMP holds the bottom row first, two pixels a byte, the left one high.
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bmp.data() + kPixelDataOffset + rowBytes * (height - 1 - y);
        std::uint8_t* out = indices.data() + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t pair = row[x / 2];
            out[x] = (x % 2 == 0) ? static_cast<std::uint8_t>(pair >> 4)
                                  : static_cast<std::uint8_t>(pair & 15);
        }
    }
    std::vector<std::uint8_t> png;
    std::vector<png_bytep> rows(height);
    if (!encode(png, indices, width, height, palette, rows)) {
        return std::nullopt;
    }
    return png;
}

std::optional<std::vector<std::uint8_t>> pngFromIndices(
    const std::vector<std::uint8_t>& indices, std::uint32_t width, std::uint32_t height,
    const std::array<std::array<std::uint8_t, 3>, 16>& palette) {
    if (width == 0 || height == 0 || indices.size() < static_cast<std::size_t>(width) * height) {
        return std::nullopt;
    }
    std::array<png_color, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = png_color{palette[i][0], palette[i][1], palette[i][2]};
    }
    std::vector<std::uint8_t> png;
    std::vector<png_bytep> rows(height);
    if (!encode(png, indices, width, height, colours, rows)) {
        return std::nullopt;
    }
    return png;
}

}  // namespace skyplot
