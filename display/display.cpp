// The pages and their modes, the palette, the viewport: the Display members
// that set up what the drawing services draw into.
#include "display.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/numbers.h"
#include "coordinates.h"

namespace display {

using detail::roundCoord;

namespace {

constexpr std::array<std::uint32_t, 16> kDefaultPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Page identities, unique in the process: a backend may see the pages of
// several displays one after another.
std::atomic<std::uint64_t> lastPageIdentity{0};

}  // namespace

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

Display::Display(Backend& backend, ScreenMode initial) : backend_(&backend) {
    setScreenMode(initial);
}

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
    // Every page cleared in place: a page of the same size keeps its storage.
    pages_.resize(static_cast<std::size_t>(pageCount));
    for (std::vector<std::uint8_t>& page : pages_) {
        page.assign(static_cast<std::size_t>(width_ * height_), 0);
    }
    tracks_.assign(static_cast<std::size_t>(pageCount), PageTrack{});
    for (PageTrack& t : tracks_) {
        t.changes.page = ++lastPageIdentity;
        t.changes.reset(height_);
        t.changes.add(0, 0, width_ - 1, height_ - 1);
        t.sinceClear.reset(height_);
    }
    cells_.resize(static_cast<std::size_t>(pageCount));
    for (std::vector<TextCell>& grid : cells_) {
        grid.assign(static_cast<std::size_t>(rows_ * 80), TextCell{});
    }
    fillStamp_ = std::vector<std::uint32_t>();  // made at the first flood fill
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
    PageTrack& t = tracks_[static_cast<std::size_t>(to)];
    t.changes.add(0, 0, width_ - 1, height_ - 1);
    t.cleared = false;
    cells_[static_cast<std::size_t>(to)] = cells_[static_cast<std::size_t>(from)];
}

}  // namespace display
