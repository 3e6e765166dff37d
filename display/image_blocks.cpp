// Image blocks: the planar block layout of getImage and putImage, and blocks
// decoded once for repeated stamping.
#include <algorithm>
#include <cstring>

#include "base/numbers.h"
#include "coordinates.h"
#include "display.h"

namespace display {

using detail::roundCoord;
using detail::toAbs;

namespace {

// For each plane byte, its eight bits spread into eight bytes of 0 or 1, the
// leftmost pixel (top bit) in the lowest byte, so four lookups build eight
// colour indices at once.
struct BitSpread {
    std::array<std::uint64_t, 256> table{};
    constexpr BitSpread() {
        for (int byte = 0; byte < 256; ++byte) {
            std::uint64_t v = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (byte & (0x80 >> bit)) {
                    v |= std::uint64_t{1} << (8 * bit);
                }
            }
            table[static_cast<std::size_t>(byte)] = v;
        }
    }
};
constexpr BitSpread kBitSpread;

// Combines eight block pixels b with eight screen pixels s, a byte each.
template <PutAction action>
std::uint64_t combine(std::uint64_t s, std::uint64_t b) {
    constexpr std::uint64_t kLow4 = 0x0F0F0F0F0F0F0F0FULL;
    if constexpr (action == PutAction::Or) {
        return s | b;
    } else if constexpr (action == PutAction::And) {
        return s & b;
    } else if constexpr (action == PutAction::InvertedCopy) {
        return ~b & kLow4;
    } else if constexpr (action == PutAction::Copy) {
        return b;
    } else {
        return s ^ b;
    }
}

template <PutAction action>
void putRows(std::uint8_t* px, int stride, int left, int top, int w, int h,
             const std::uint8_t* planes) {
    const int pb = (w + 7) / 8;
    for (int row = 0; row < h; ++row) {
        std::uint8_t* line = px + (top + row) * stride + left;
        for (int group = 0; group < pb; ++group) {
            const std::uint64_t b = kBitSpread.table[planes[group]] |
                                    (kBitSpread.table[planes[pb + group]] << 1) |
                                    (kBitSpread.table[planes[2 * pb + group]] << 2) |
                                    (kBitSpread.table[planes[3 * pb + group]] << 3);
            std::uint8_t* out = line + group * 8;
            const int count = std::min(8, w - group * 8);
            if (count == 8) {
                std::uint64_t screen = 0;
                std::memcpy(&screen, out, 8);
                const std::uint64_t v = combine<action>(screen, b);
                std::memcpy(out, &v, 8);
            } else {
                for (int i = 0; i < count; ++i) {
                    const std::uint64_t v = combine<action>(out[i], (b >> (8 * i)) & 0xFF) & 0xFF;
                    out[i] = static_cast<std::uint8_t>(v);
                }
            }
        }
        planes += 4 * pb;
    }
}

int planeBytes(int width) {
    return (width + 7) / 8;
}

// Combines the decoded rows of an image with the screen. Zero pixels leave the
// screen as it is for Or and Xor, so those take a whole group of eight even
// where the image's last group is narrower, as long as the group ends on the
// screen's row.
template <PutAction action>
void putDecodedRows(std::uint8_t* px, int stride, int screenWidth, int left, int top,
                    const PixelImage& image) {
    constexpr bool zeroKeeps = action == PutAction::Or || action == PutAction::Xor;
    const int w = image.width;
    const std::uint8_t* source = image.pixels.data();
    if (zeroKeeps && image.stride == 8 && left + 8 <= screenWidth) {
        // An image at most 8 pixels wide (a glyph): one step per row.
        std::uint8_t* line = px + top * stride + left;
        for (int row = 0; row < image.height; ++row) {
            std::uint64_t screen = 0;
            std::uint64_t b = 0;
            std::memcpy(&screen, line, 8);
            std::memcpy(&b, source, 8);
            const std::uint64_t v = combine<action>(screen, b);
            std::memcpy(line, &v, 8);
            line += stride;
            source += 8;
        }
        return;
    }
    for (int row = 0; row < image.height; ++row) {
        std::uint8_t* line = px + (top + row) * stride + left;
        for (int group = 0; group * 8 < w; ++group) {
            const int count = std::min(8, w - group * 8);
            std::uint8_t* out = line + group * 8;
            const std::uint8_t* in = source + group * 8;
            if (count == 8 || (zeroKeeps && left + group * 8 + 8 <= screenWidth)) {
                std::uint64_t screen = 0;
                std::uint64_t b = 0;
                std::memcpy(&screen, out, 8);
                std::memcpy(&b, in, 8);
                const std::uint64_t v = combine<action>(screen, b);
                std::memcpy(out, &v, 8);
            } else {
                for (int i = 0; i < count; ++i) {
                    out[i] = static_cast<std::uint8_t>(combine<action>(out[i], in[i]) & 0xFF);
                }
            }
        }
        source += image.stride;
    }
}

}  // namespace

PixelImage decodeImage(std::span<const std::uint8_t> block) {
    PixelImage image;
    if (block.size() < 4) {
        return image;
    }
    const int w = block[0] | (block[1] << 8);
    const int h = block[2] | (block[3] << 8);
    if (w < 1 || h < 1 || block.size() < imageBlockSize(w, h)) {
        return image;
    }
    image.width = w;
    image.height = h;
    image.stride = planeBytes(w) * 8;
    image.pixels.assign(static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(h), 0);
    // The same decoding as putImage's, copied onto a black canvas.
    putRows<PutAction::Copy>(image.pixels.data(), image.stride, 0, 0, w, h, block.data() + 4);
    return image;
}

std::size_t imageBlockSize(int width, int height) {
    if (width < 1 || height < 1) {
        return 4;
    }
    return 4 + static_cast<std::size_t>(height) * 4 * static_cast<std::size_t>(planeBytes(width));
}

bool Display::getImage(double x1, double y1, double x2, double y2,
                       std::span<std::uint8_t> block) const {
    int ax = toAbs(x1, viewport_.x1);
    int ay = toAbs(y1, viewport_.y1);
    int bx = toAbs(x2, viewport_.x1);
    int by = toAbs(y2, viewport_.y1);
    int left = std::min(ax, bx);
    int right = std::max(ax, bx);
    int top = std::min(ay, by);
    int bottom = std::max(ay, by);
    if (left < viewport_.x1 || right > viewport_.x2 || top < viewport_.y1 ||
        bottom > viewport_.y2) {
        return false;
    }
    int w = right - left + 1;
    int h = bottom - top + 1;
    if (block.size() < imageBlockSize(w, h)) {
        return false;
    }
    block[0] = static_cast<std::uint8_t>(w & 0xFF);
    block[1] = static_cast<std::uint8_t>(w >> 8);
    block[2] = static_cast<std::uint8_t>(h & 0xFF);
    block[3] = static_cast<std::uint8_t>(h >> 8);
    const int pb = planeBytes(w);
    std::size_t at = 4;
    const std::uint8_t* px = drawn();
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* line = px + (top + row) * width_ + left;
        for (int plane = 0; plane < 4; ++plane) {
            for (int b = 0; b < pb; ++b) {
                std::uint8_t v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    int col = b * 8 + bit;
                    if (col < w && ((line[col] >> plane) & 1)) {
                        v = static_cast<std::uint8_t>(v | (0x80 >> bit));
                    }
                }
                block[at++] = v;
            }
        }
    }
    return true;
}

bool Display::putImage(double x, double y, std::span<const std::uint8_t> block, PutAction action) {
    if (block.size() < 4) {
        return false;
    }
    int w = block[0] | (block[1] << 8);
    int h = block[2] | (block[3] << 8);
    if (w < 1 || h < 1 || w > width_ || h > height_ || block.size() < imageBlockSize(w, h)) {
        return false;
    }
    int left = toAbs(x, viewport_.x1);
    int top = toAbs(y, viewport_.y1);
    if (left < viewport_.x1 || top < viewport_.y1 || left + w - 1 > viewport_.x2 ||
        top + h - 1 > viewport_.y2) {
        return false;
    }
    touch(left, top, left + w - 1, top + h - 1);
    std::uint8_t* px = drawn();
    const std::uint8_t* planes = block.data() + 4;
    switch (action) {
        case PutAction::Or:
            putRows<PutAction::Or>(px, width_, left, top, w, h, planes);
            break;
        case PutAction::And:
            putRows<PutAction::And>(px, width_, left, top, w, h, planes);
            break;
        case PutAction::InvertedCopy:
            putRows<PutAction::InvertedCopy>(px, width_, left, top, w, h, planes);
            break;
        case PutAction::Copy:
            putRows<PutAction::Copy>(px, width_, left, top, w, h, planes);
            break;
        case PutAction::Xor:
            putRows<PutAction::Xor>(px, width_, left, top, w, h, planes);
            break;
    }
    return true;
}

bool Display::putPixels(int x, int y, const PixelImage& image, PutAction action) {
    const int w = image.width;
    const int h = image.height;
    if (w < 1 || h < 1 || w > width_ || h > height_) {
        return false;
    }
    // In 64 bits: x and y may be anywhere in the int range.
    const long long left = static_cast<long long>(x) + viewport_.x1;
    const long long top = static_cast<long long>(y) + viewport_.y1;
    if (left < viewport_.x1 || top < viewport_.y1 || left + w - 1 > viewport_.x2 ||
        top + h - 1 > viewport_.y2) {
        return false;
    }
    std::uint8_t* px = drawn();
    const int l = static_cast<int>(left);
    const int t = static_cast<int>(top);
    touch(l, t, l + w - 1, t + h - 1);
    switch (action) {
        case PutAction::Or:
            putDecodedRows<PutAction::Or>(px, width_, width_, l, t, image);
            break;
        case PutAction::And:
            putDecodedRows<PutAction::And>(px, width_, width_, l, t, image);
            break;
        case PutAction::InvertedCopy:
            putDecodedRows<PutAction::InvertedCopy>(px, width_, width_, l, t, image);
            break;
        case PutAction::Copy:
            putDecodedRows<PutAction::Copy>(px, width_, width_, l, t, image);
            break;
        case PutAction::Xor:
            putDecodedRows<PutAction::Xor>(px, width_, width_, l, t, image);
            break;
    }
    return true;
}

}  // namespace display
