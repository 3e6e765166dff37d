/*
 * Writes palette-indexed pixels to a file as an 8-bit RGB PNG through libpng, expanding one row at
 * a time. The Display overload only picks a page and passes its pixels, size and palette to the
 * other one.
 */
#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace display {

bool writePng(const std::string& path, const std::vector<std::uint8_t>& indices, int width,
              int height, const std::array<std::uint32_t, 16>& palette) {
    // Checked before the file is opened, since opening with "wb" empties an existing file.
    if (width <= 0 || height <= 0 || indices.size() < static_cast<std::size_t>(width * height)) {
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this setjmp, so a failure in a later png call lands
    // in this branch and returns false; the unique_ptr then closes the file.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The mask keeps the index inside the 16 palette entries. A colour of 0xAA5500 becomes
            // the bytes AA, 55, 00.
            std::uint32_t rgb = palette[indices[static_cast<std::size_t>(y * width + x)] & 15];
            row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(rgb >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(rgb >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(rgb);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writePng(const std::string& path, const Display& screen, int pageIndex) {
    // A negative index, the default, selects the page being drawn on, which need not be the shown
    // one.
    int p = pageIndex < 0 ? screen.drawnPage() : pageIndex;
    return writePng(path, screen.page(p), screen.width(), screen.height(), screen.palette());
}

}  // namespace display
