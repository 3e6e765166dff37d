#include "display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numbers.h"

namespace display {

namespace {

constexpr std::array<std::uint32_t, 16> kDefaultPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

int roundCoord(double v) {
    return num::roundToInt32(v);
}

// A pixel a flood fill may still take: not of the border colour, not yet visited.
// Inlined even in unoptimised builds: a fill asks this for every pixel it meets.
[[gnu::always_inline]] inline bool openForFill(const std::uint8_t* px, const std::uint32_t* stamp,
                                               int i, std::uint8_t edge, std::uint32_t gen) {
    return px[i] != edge && stamp[i] != gen;
}

// Coordinates are held within this distance of the screen: every pixel that far
// out is off the screen anyway, and sums with the viewport origin cannot overflow.
constexpr int kFarAway = 1 << 24;

// The absolute screen coordinate of a viewport-relative one. Whole numbers,
// which is what nearly every caller passes, skip the rounding.
int toAbs(double v, int origin) {
    if (v >= -kFarAway && v <= kFarAway) {
        const int whole = static_cast<int>(v);
        if (static_cast<double>(whole) == v) {
            return whole + origin;
        }
    }
    return std::clamp(num::roundToInt32(v), -kFarAway, kFarAway) + origin;
}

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

const std::array<std::uint32_t, 16>& defaultPalette() {
    return kDefaultPalette;
}

std::uint32_t egaColour(int value) {
    // Bits 0, 1, 2 add blue, green, red at two thirds; bits 3, 4, 5 at one third.
    auto level = [value](int strong, int weak) -> std::uint32_t {
        return ((value >> strong) & 1) * 0xAAu + ((value >> weak) & 1) * 0x55u;
    };
    std::uint32_t red = level(2, 5);
    std::uint32_t green = level(1, 4);
    std::uint32_t blue = level(0, 3);
    return (red << 16) | (green << 8) | blue;
}

std::int16_t keyCode(std::string_view keystroke, bool upperCase) {
    if (keystroke.empty()) {
        return 0;
    }
    if (keystroke.size() >= 2) {
        return static_cast<std::int16_t>(-static_cast<std::uint8_t>(keystroke[1]));
    }
    auto c = static_cast<std::uint8_t>(keystroke[0]);
    if (upperCase && c >= 'a' && c <= 'z') {
        c = static_cast<std::uint8_t>(c - 'a' + 'A');
    }
    return static_cast<std::int16_t>(c);
}

std::size_t imageBlockSize(int width, int height) {
    if (width < 1 || height < 1) {
        return 4;
    }
    return 4 + static_cast<std::size_t>(height) * 4 * static_cast<std::size_t>(planeBytes(width));
}

Display::Display(Backend& backend) : backend_(&backend) {
    setScreenMode(ScreenMode::Text);
}

// ---------------------------------------------------------------- raster

void Display::setScreenMode(ScreenMode mode) {
    mode_ = mode;
    int pageCount = 1;
    switch (mode) {
        case ScreenMode::Text:
            width_ = 640;
            height_ = 400;
            rows_ = 25;
            cellHeight_ = 16;
            break;
        case ScreenMode::Chart:
            width_ = 640;
            height_ = 480;
            rows_ = 30;
            cellHeight_ = 16;
            break;
        case ScreenMode::Demo:
            width_ = 640;
            height_ = 350;
            rows_ = 25;
            cellHeight_ = 14;
            pageCount = 2;
            break;
    }
    pages_.assign(static_cast<std::size_t>(pageCount),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width_ * height_), 0));
    cells_.assign(static_cast<std::size_t>(pageCount),
                  std::vector<TextCell>(static_cast<std::size_t>(rows_ * 80)));
    fillStamp_.assign(static_cast<std::size_t>(width_ * height_), 0);
    fillGeneration_ = 0;
    drawnPage_ = 0;
    shownPage_ = 0;
    palette_ = kDefaultPalette;
    viewportSet_ = false;
    viewport_ = {0, 0, width_ - 1, height_ - 1};
    windowTop_ = 1;
    windowBottom_ = rows_;
    cursorRow_ = 1;
    cursorColumn_ = 1;
    present(true);
}

int Display::resolveColour(int colour) const {
    if (colour < 0) {
        return textColour_ & 15;
    }
    return colour & 15;
}

void Display::plotAbs(int x, int y, int colour) {
    if (x < viewport_.x1 || x > viewport_.x2 || y < viewport_.y1 || y > viewport_.y2) {
        return;
    }
    drawn()[y * width_ + x] = static_cast<std::uint8_t>(colour);
}

void Display::lineAbs(int x1, int y1, int x2, int y2, int colour) {
    // A line longer than any screen is first cut to the part near the viewport
    // (Liang-Barsky), so its loop stays short. Shorter lines are drawn whole and
    // each pixel is clipped on its own, which keeps their rasterisation
    // independent of the viewport.
    constexpr long long kLongLine = 4096;
    if (std::llabs(static_cast<long long>(x2) - x1) > kLongLine ||
        std::llabs(static_cast<long long>(y2) - y1) > kLongLine) {
        const double fx = x1;
        const double fy = y1;
        const double ddx = static_cast<double>(x2) - x1;
        const double ddy = static_cast<double>(y2) - y1;
        double t0 = 0.0;
        double t1 = 1.0;
        // Each edge of the viewport, one pixel out: p * t <= q keeps the inside.
        const double p[4] = {-ddx, ddx, -ddy, ddy};
        const double q[4] = {fx - (viewport_.x1 - 1), (viewport_.x2 + 1) - fx,
                             fy - (viewport_.y1 - 1), (viewport_.y2 + 1) - fy};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0.0) {
                if (q[i] < 0.0) {
                    return;
                }
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0.0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        }
        if (t0 > t1) {
            return;
        }
        x2 = roundCoord(fx + t1 * ddx);
        y2 = roundCoord(fy + t1 * ddy);
        x1 = roundCoord(fx + t0 * ddx);
        y1 = roundCoord(fy + t0 * ddy);
    }
    long long dx = std::llabs(static_cast<long long>(x2) - x1);
    long long dy = -std::llabs(static_cast<long long>(y2) - y1);
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    long long err = dx + dy;
    int x = x1;
    int y = y1;
    while (true) {
        plotAbs(x, y, colour);
        if (x == x2 && y == y2) {
            break;
        }
        long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Display::drawLine(double x1, double y1, double x2, double y2, int colour, LineKind kind) {
    int c = resolveColour(colour);
    int ax = toAbs(x1, viewport_.x1);
    int ay = toAbs(y1, viewport_.y1);
    int bx = toAbs(x2, viewport_.x1);
    int by = toAbs(y2, viewport_.y1);
    switch (kind) {
        case LineKind::Line:
            lineAbs(ax, ay, bx, by, c);
            break;
        case LineKind::Box:
            lineAbs(ax, ay, bx, ay, c);
            lineAbs(bx, ay, bx, by, c);
            lineAbs(bx, by, ax, by, c);
            lineAbs(ax, by, ax, ay, c);
            break;
        case LineKind::FilledBox: {
            int left = std::max(std::min(ax, bx), viewport_.x1);
            int right = std::min(std::max(ax, bx), viewport_.x2);
            int top = std::max(std::min(ay, by), viewport_.y1);
            int bottom = std::min(std::max(ay, by), viewport_.y2);
            for (int y = top; y <= bottom; ++y) {
                if (left <= right) {
                    std::memset(drawn() + y * width_ + left, c,
                                static_cast<std::size_t>(right - left + 1));
                }
            }
            break;
        }
    }
}

void Display::fillBoxes(int x, int y, std::span<const Box> boxes, int colour) {
    const int c = resolveColour(colour);
    const long long ox = static_cast<long long>(x) + viewport_.x1;
    const long long oy = static_cast<long long>(y) + viewport_.y1;
    for (const Box& b : boxes) {
        const long long left = std::max<long long>(ox + std::min(b.left, b.right), viewport_.x1);
        const long long right = std::min<long long>(ox + std::max(b.left, b.right), viewport_.x2);
        const long long top = std::max<long long>(oy + std::min(b.top, b.bottom), viewport_.y1);
        const long long bottom = std::min<long long>(oy + std::max(b.top, b.bottom), viewport_.y2);
        // A box wholly outside the viewport paints nothing; its first row may lie
        // past the page, so no pointer into the page is formed for it.
        if (left > right || top > bottom) {
            continue;
        }
        const auto count = static_cast<std::size_t>(right - left + 1);
        std::uint8_t* at = drawn() + top * width_ + left;
        for (long long row = top; row <= bottom; ++row, at += width_) {
            std::memset(at, c, count);
        }
    }
}

void Display::setPixel(double x, double y, int colour) {
    plotAbs(toAbs(x, viewport_.x1), toAbs(y, viewport_.y1), resolveColour(colour));
}

int Display::getPixel(double x, double y) const {
    int ax = toAbs(x, viewport_.x1);
    int ay = toAbs(y, viewport_.y1);
    if (ax < viewport_.x1 || ax > viewport_.x2 || ay < viewport_.y1 || ay > viewport_.y2) {
        return -1;
    }
    return drawn()[ay * width_ + ax];
}

void Display::drawCircle(double cx, double cy, double r, int colour, double aspect) {
    int c = resolveColour(colour);
    if (!std::isfinite(r) || !std::isfinite(aspect) || r < 0 || aspect <= 0) {
        return;
    }
    double rx = r;
    double ry = r;
    if (aspect < 1.0) {
        ry = r * aspect;
    } else if (aspect > 1.0) {
        rx = r / aspect;
    }
    // Semi-axes beyond this reach no pixel of the screen from a centre near it.
    if (rx > kFarAway || ry > kFarAway) {
        return;
    }
    const int x0 = toAbs(cx, viewport_.x1);
    const int y0 = toAbs(cy, viewport_.y1);
    // Sample the outline once per row and once per column: the union of both has
    // no gaps, so a fill inside cannot leak out through the outline. Only rows
    // and columns that cross the viewport are visited, so a huge ellipse costs
    // no more than a small one.
    const int rowsHalf = roundCoord(ry);
    const int rowFirst = std::max(-rowsHalf, viewport_.y1 - y0);
    const int rowLast = std::min(rowsHalf, viewport_.y2 - y0);
    for (int dy = rowFirst; dy <= rowLast; ++dy) {
        double t = ry > 0 ? 1.0 - (dy / ry) * (dy / ry) : (dy == 0 ? 1.0 : 0.0);
        int dx = roundCoord(rx * std::sqrt(std::max(t, 0.0)));
        plotAbs(x0 - dx, y0 + dy, c);
        plotAbs(x0 + dx, y0 + dy, c);
    }
    const int colsHalf = roundCoord(rx);
    const int colFirst = std::max(-colsHalf, viewport_.x1 - x0);
    const int colLast = std::min(colsHalf, viewport_.x2 - x0);
    for (int dx = colFirst; dx <= colLast; ++dx) {
        double t = rx > 0 ? 1.0 - (dx / rx) * (dx / rx) : (dx == 0 ? 1.0 : 0.0);
        int dy = roundCoord(ry * std::sqrt(std::max(t, 0.0)));
        plotAbs(x0 + dx, y0 - dy, c);
        plotAbs(x0 + dx, y0 + dy, c);
    }
}

void Display::floodFill(double x, double y, int colour, int border) {
    fillArea(x, y, colour, border, nullptr);
}

bool Display::floodFillWithin(double x, double y, int colour, int border, const Box& limit) {
    const Rect box{toAbs(limit.left, viewport_.x1), toAbs(limit.top, viewport_.y1),
                   toAbs(limit.right, viewport_.x1), toAbs(limit.bottom, viewport_.y1)};
    return fillArea(x, y, colour, border, &box);
}

bool Display::fillArea(double x, double y, int colour, int border, const Rect* limit) {
    int fill = resolveColour(colour);
    int edge = border < 0 ? fill : (border & 15);
    int sx = toAbs(x, viewport_.x1);
    int sy = toAbs(y, viewport_.y1);
    Rect clip = viewport_;
    if (limit != nullptr) {
        // A start point outside the box lies outside the outline.
        if (sx < limit->x1 || sx > limit->x2 || sy < limit->y1 || sy > limit->y2) {
            return false;
        }
        clip = {std::max(clip.x1, limit->x1), std::max(clip.y1, limit->y1),
                std::min(clip.x2, limit->x2), std::min(clip.y2, limit->y2)};
    }
    if (sx < clip.x1 || sx > clip.x2 || sy < clip.y1 || sy > clip.y2) {
        return false;
    }
    std::uint8_t* px = drawn();
    if (px[sy * width_ + sx] == edge) {
        return false;
    }
    if (++fillGeneration_ == 0) {
        std::fill(fillStamp_.begin(), fillStamp_.end(), 0);
        fillGeneration_ = 1;
    }
    const std::uint32_t gen = fillGeneration_;
    std::uint32_t* stamp = fillStamp_.data();
    const auto edgeByte = static_cast<std::uint8_t>(edge);
    const int w = width_;
    // Inside the viewport but outside the box: the area runs out of its outline.
    auto escapes = [&](int ax, int ay) {
        return ax >= viewport_.x1 && ax <= viewport_.x2 && ay >= viewport_.y1 &&
               ay <= viewport_.y2 && px[ay * w + ax] != edgeByte;
    };
    // A limited fill paints its runs only once the whole area is known to stay inside.
    fillRuns_.clear();
    fillStack_.clear();
    fillStack_.push_back(sy * w + sx);
    while (!fillStack_.empty()) {
        const int idx = fillStack_.back();
        fillStack_.pop_back();
        if (!openForFill(px, stamp, idx, edgeByte, gen)) {
            continue;
        }
        const int cy = idx / w;
        const int row = cy * w;
        int left = idx;
        while (left > row + clip.x1 && openForFill(px, stamp, left - 1, edgeByte, gen)) {
            --left;
        }
        int right = idx;
        while (right < row + clip.x2 && openForFill(px, stamp, right + 1, edgeByte, gen)) {
            ++right;
        }
        if (limit != nullptr) {
            if ((left == row + clip.x1 && escapes(clip.x1 - 1, cy)) ||
                (right == row + clip.x2 && escapes(clip.x2 + 1, cy))) {
                return false;
            }
            fillRuns_.push_back(left);
            fillRuns_.push_back(right - left + 1);
        } else {
            std::fill(px + left, px + right + 1, static_cast<std::uint8_t>(fill));
        }
        std::fill(stamp + left, stamp + right + 1, gen);
        for (const int ny : {cy - 1, cy + 1}) {
            if (ny < clip.y1 || ny > clip.y2) {
                if (limit != nullptr) {
                    for (int i = left - row; i <= right - row; ++i) {
                        if (escapes(i, ny)) {
                            return false;
                        }
                    }
                }
                continue;
            }
            const int shift = (ny - cy) * w;
            bool inRun = false;
            for (int i = left + shift; i <= right + shift; ++i) {
                if (openForFill(px, stamp, i, edgeByte, gen)) {
                    if (!inRun) {
                        fillStack_.push_back(i);
                        inRun = true;
                    }
                } else {
                    inRun = false;
                }
            }
        }
    }
    for (std::size_t r = 0; r + 1 < fillRuns_.size(); r += 2) {
        std::fill_n(px + fillRuns_[r], fillRuns_[r + 1], static_cast<std::uint8_t>(fill));
    }
    return true;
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

void Display::setPalette(int index, int value) {
    if (index < 0 || index > 15) {
        return;
    }
    palette_[static_cast<std::size_t>(index)] = egaColour(value & 63);
}

void Display::setViewport(double x1, double y1, double x2, double y2) {
    int ax = std::clamp(roundCoord(x1), 0, width_ - 1);
    int ay = std::clamp(roundCoord(y1), 0, height_ - 1);
    int bx = std::clamp(roundCoord(x2), 0, width_ - 1);
    int by = std::clamp(roundCoord(y2), 0, height_ - 1);
    viewport_ = {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    viewportSet_ = true;
}

void Display::resetViewport() {
    viewport_ = {0, 0, width_ - 1, height_ - 1};
    viewportSet_ = false;
}

void Display::setPages(int drawn, int shown) {
    int count = static_cast<int>(pages_.size());
    if (drawn < 0 || drawn >= count || shown < 0 || shown >= count) {
        return;
    }
    drawnPage_ = drawn;
    shownPage_ = shown;
}

void Display::copyPage(int from, int to) {
    int count = static_cast<int>(pages_.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
        return;
    }
    pages_[static_cast<std::size_t>(to)] = pages_[static_cast<std::size_t>(from)];
    cells_[static_cast<std::size_t>(to)] = cells_[static_cast<std::size_t>(from)];
}

}  // namespace display
