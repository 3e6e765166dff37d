// Raster drawing: pixels, lines and boxes, circles and flood fills, all in
// viewport-relative coordinates on the drawn page.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "coordinates.h"
#include "display.h"

namespace display {

using detail::kFarAway;
using detail::roundCoord;
using detail::toAbs;

namespace {

// A pixel a flood fill may still take: not of the border colour, not yet visited.
// Inlined even in unoptimised builds: a fill asks this for every pixel it meets.
[[gnu::always_inline]] inline bool openForFill(const std::uint8_t* px, const std::uint32_t* stamp,
                                               int i, std::uint8_t edge, std::uint32_t gen) {
    return px[i] != edge && stamp[i] != gen;
}

// The run through idx of pixels other than colour, on the row starting at
// row, within columns x1 to x2: its first and last index. Its right end is
// found a word at a time.
std::pair<int, int> runThrough(const std::uint8_t* px, int idx, int row, std::uint8_t colour,
                               int x1, int x2) {
    int left = idx;
    while (left > row + x1 && px[left - 1] != colour) {
        --left;
    }
    const int rightEnd = row + x2;  // the last pixel the run may take
    const void* stop = std::memchr(px + idx + 1, colour, static_cast<std::size_t>(rightEnd - idx));
    const int right = stop == nullptr
                          ? rightEnd
                          : static_cast<int>(static_cast<const std::uint8_t*>(stop) - px) - 1;
    return {left, right};
}

// The first index of each run of pixels other than colour from first to last,
// onto the fill's stack.
void pushRunStarts(const std::uint8_t* px, int first, int last, std::uint8_t colour,
                   std::vector<std::int32_t>& stack) {
    bool inRun = false;
    for (int i = first; i <= last; ++i) {
        if (px[i] != colour) {
            if (!inRun) {
                stack.push_back(i);
                inRun = true;
            }
        } else {
            inRun = false;
        }
    }
}

}  // namespace

void Display::plotAbs(int x, int y, int colour) {
    if (x < viewport_.x1 || x > viewport_.x2 || y < viewport_.y1 || y > viewport_.y2) {
        return;
    }
    touch(x, y, x, y);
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
            if (left <= right && top <= bottom) {
                touch(left, top, right, bottom);
            }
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
        touch(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
              static_cast<int>(bottom));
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

// A fill bounded by its own colour and painted as it goes: every pixel it has
// painted is edge-coloured and so closed, which leaves the stamps nothing to
// add. Runs are found a word at a time.
void Display::fillToOwnColour(std::uint8_t* px, int sx, int sy, std::uint8_t colour,
                              const Rect& clip) {
    const int w = width_;
    fillStack_.clear();
    fillStack_.push_back(sy * w + sx);
    while (!fillStack_.empty()) {
        const int idx = fillStack_.back();
        fillStack_.pop_back();
        if (px[idx] == colour) {
            continue;
        }
        const int cy = idx / w;
        const int row = cy * w;
        const auto [left, right] = runThrough(px, idx, row, colour, clip.x1, clip.x2);
        touch(left - row, cy, right - row, cy);
        std::memset(px + left, colour, static_cast<std::size_t>(right - left + 1));
        for (const int ny : {cy - 1, cy + 1}) {
            if (ny < clip.y1 || ny > clip.y2) {
                continue;
            }
            const int shift = (ny - cy) * w;
            pushRunStarts(px, left + shift, right + shift, colour, fillStack_);
        }
    }
}

// fillToOwnColour for a fill that must stay inside clip: it paints as it
// goes, keeping what each run covered, and puts that back when the area turns
// out to run out of the box (a pixel next to it, inside the viewport, that the
// fill would take). Painted runs are closed like visited ones, so the runs and
// the outcome are those of a fill that paints only at the end.
bool Display::fillToOwnColourWithin(std::uint8_t* px, int sx, int sy, std::uint8_t colour,
                                    const Rect& clip) {
    const int w = width_;
    const auto escapes = [&](int ax, int ay) {
        return ax >= viewport_.x1 && ax <= viewport_.x2 && ay >= viewport_.y1 &&
               ay <= viewport_.y2 && px[ay * w + ax] != colour;
    };
    fillRuns_.clear();
    fillSaved_.clear();
    const auto undo = [&] {
        std::size_t saved = fillSaved_.size();
        for (std::size_t r = fillRuns_.size(); r >= 2; r -= 2) {
            const auto length = static_cast<std::size_t>(fillRuns_[r - 1]);
            saved -= length;
            std::memcpy(px + fillRuns_[r - 2], fillSaved_.data() + saved, length);
        }
        return false;
    };
    fillStack_.clear();
    fillStack_.push_back(sy * w + sx);
    while (!fillStack_.empty()) {
        const int idx = fillStack_.back();
        fillStack_.pop_back();
        if (px[idx] == colour) {
            continue;
        }
        const int cy = idx / w;
        const int row = cy * w;
        const auto [left, right] = runThrough(px, idx, row, colour, clip.x1, clip.x2);
        if ((left == row + clip.x1 && escapes(clip.x1 - 1, cy)) ||
            (right == row + clip.x2 && escapes(clip.x2 + 1, cy))) {
            return undo();
        }
        fillRuns_.push_back(left);
        fillRuns_.push_back(right - left + 1);
        fillSaved_.insert(fillSaved_.end(), px + left, px + right + 1);
        std::memset(px + left, colour, static_cast<std::size_t>(right - left + 1));
        for (const int ny : {cy - 1, cy + 1}) {
            if (ny < clip.y1 || ny > clip.y2) {
                for (int i = left - row; i <= right - row; ++i) {
                    if (escapes(i, ny)) {
                        return undo();
                    }
                }
                continue;
            }
            const int shift = (ny - cy) * w;
            pushRunStarts(px, left + shift, right + shift, colour, fillStack_);
        }
    }
    for (std::size_t r = 0; r + 1 < fillRuns_.size(); r += 2) {
        const int y = fillRuns_[r] / w;
        touch(fillRuns_[r] - y * w, y, fillRuns_[r] - y * w + fillRuns_[r + 1] - 1, y);
    }
    return true;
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
    if (fill == edge) {
        if (limit != nullptr) {
            return fillToOwnColourWithin(px, sx, sy, static_cast<std::uint8_t>(fill), clip);
        }
        fillToOwnColour(px, sx, sy, static_cast<std::uint8_t>(fill), clip);
        return true;
    }
    // The stamps are made at the first fill of a screen mode: most drawings
    // never flood an area.
    if (fillStamp_.size() != static_cast<std::size_t>(width_ * height_)) {
        fillStamp_.assign(static_cast<std::size_t>(width_ * height_), 0);
        fillGeneration_ = 0;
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
            touch(left - row, cy, right - row, cy);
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
        const int y = fillRuns_[r] / w;
        touch(fillRuns_[r] - y * w, y, fillRuns_[r] - y * w + fillRuns_[r + 1] - 1, y);
        std::fill_n(px + fillRuns_[r], fillRuns_[r + 1], static_cast<std::uint8_t>(fill));
    }
    return true;
}

}  // namespace display
