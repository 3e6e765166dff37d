// The text console over the pixels: the Display members that work on text
// cells, the cursor and the text window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/numbers.h"
#include "console_font.h"
#include "display.h"

namespace display {

// ---------------------------------------------------------------- console

void Display::setTextRows(int rows) {
    // Each mode has one grid; the call only confirms it (30 rows in chart mode).
    if (rows == rows_) {
        resetTextWindow();
    }
}

void Display::setTextColor(int colour) {
    textColour_ = colour & 15;
}

void Display::moveCursor(int row, int column) {
    cursorRow_ = std::clamp(row, 1, rows_);
    cursorColumn_ = std::clamp(column, 1, 80);
}

void Display::paintCell(int row, int column, char ch, int colour) {
    auto& grid = cells(drawnPage_);
    grid[static_cast<std::size_t>((row - 1) * 80 + (column - 1))] = {
        ch, static_cast<std::uint8_t>(colour)};
    // Text ignores the graphics viewport: it lands on its grid cell.
    auto code = static_cast<std::uint8_t>(ch);
    const std::uint8_t* glyph = cellHeight_ == 14 ? kConsoleFont14[code] : kConsoleFont16[code];
    int x0 = (column - 1) * 8;
    int y0 = (row - 1) * cellHeight_;
    touch(x0, y0, x0 + 7, y0 + cellHeight_ - 1);
    std::uint8_t* px = drawn();
    for (int r = 0; r < cellHeight_; ++r) {
        std::uint8_t bits = glyph[r];
        std::uint8_t* line = px + (y0 + r) * width_ + x0;
        for (int c = 0; c < 8; ++c) {
            line[c] = (bits & (0x80 >> c)) ? static_cast<std::uint8_t>(colour) : 0;
        }
    }
}

void Display::clearRows(int top, int bottom) {
    auto& grid = cells(drawnPage_);
    for (int row = top; row <= bottom; ++row) {
        for (int col = 1; col <= 80; ++col) {
            grid[static_cast<std::size_t>((row - 1) * 80 + (col - 1))] = {' ', 7};
        }
        touch(0, (row - 1) * cellHeight_, width_ - 1, row * cellHeight_ - 1);
        std::memset(drawn() + (row - 1) * cellHeight_ * width_, 0,
                    static_cast<std::size_t>(cellHeight_ * width_));
    }
}

void Display::scrollWindow() {
    auto& grid = cells(drawnPage_);
    std::uint8_t* px = drawn();
    const std::size_t rowBytes = static_cast<std::size_t>(cellHeight_ * width_);
    touch(0, (windowTop_ - 1) * cellHeight_, width_ - 1, windowBottom_ * cellHeight_ - 1);
    for (int row = windowTop_; row < windowBottom_; ++row) {
        std::copy_n(grid.begin() + row * 80, 80, grid.begin() + (row - 1) * 80);
        std::memmove(px + (row - 1) * rowBytes, px + row * rowBytes, rowBytes);
    }
    clearRows(windowBottom_, windowBottom_);
}

void Display::newLine() {
    cursorColumn_ = 1;
    if (cursorRow_ >= windowBottom_) {
        if (cursorRow_ == windowBottom_) {
            scrollWindow();
        }
        cursorRow_ = std::min(cursorRow_, rows_);
        if (cursorRow_ > windowBottom_) {
            cursorRow_ = windowBottom_;
        }
    } else {
        ++cursorRow_;
    }
}

void Display::putChar(char ch) {
    if (cursorColumn_ > 80) {
        newLine();
    }
    paintCell(cursorRow_, cursorColumn_, ch, textColour_);
    ++cursorColumn_;
}

void Display::printText(std::string_view text, bool lineEnd) {
    for (char ch : text) {
        putChar(ch);
    }
    if (lineEnd) {
        newLine();
    }
}

void Display::printNumber(long long value) {
    std::string s = value < 0 ? "-" : " ";
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    s += std::to_string(magnitude);
    s += ' ';
    printText(s);
}

void Display::printFormatted(std::string_view format, double value) {
    // The numeric field is the leading run of '#' and '.'; the rest is literal.
    std::size_t fieldEnd = 0;
    while (fieldEnd < format.size() && (format[fieldEnd] == '#' || format[fieldEnd] == '.')) {
        ++fieldEnd;
    }
    std::string_view field = format.substr(0, fieldEnd);
    std::size_t point = field.find('.');
    int decimals = point == std::string_view::npos ? 0 : static_cast<int>(field.size() - point - 1);
    int width = static_cast<int>(field.size());
    char buffer[64];
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
    printText(std::string(buffer) + std::string(format.substr(fieldEnd)));
}

int Display::cursorColumn() const {
    return cursorColumn_;
}

void Display::printSpaces(int n) {
    int count = n < 0 ? 0 : n % 80;
    printText(std::string(static_cast<std::size_t>(count), ' '));
}

void Display::setTextWindow(int top, int bottom) {
    windowTop_ = std::clamp(std::min(top, bottom), 1, rows_);
    windowBottom_ = std::clamp(std::max(top, bottom), 1, rows_);
    cursorRow_ = windowTop_;
    cursorColumn_ = 1;
}

void Display::resetTextWindow() {
    setTextWindow(1, rows_);
}

void Display::clearScreen() {
    if (mode_ == ScreenMode::Text) {
        clearRows(windowTop_, windowBottom_);
    } else if (viewportSet_) {
        clearScreen(1);
        return;
    } else {
        touchAll();
        std::fill(pages_[static_cast<std::size_t>(drawnPage_)].begin(),
                  pages_[static_cast<std::size_t>(drawnPage_)].end(), 0);
        for (auto& c : cells(drawnPage_)) {
            c = {' ', 7};
        }
    }
    cursorRow_ = windowTop_;
    cursorColumn_ = 1;
}

void Display::clearScreen(int which) {
    if (which != 1) {
        clearScreen();
        return;
    }
    // Where the viewport was cleared before, only what was drawn since is
    // cleared again, row by row: the rest holds 0 already.
    PageTrack& track = tracks_[static_cast<std::size_t>(drawnPage_)];
    const Rect& before = track.clearedArea;
    const Rect v = viewport_;
    std::uint8_t* px = drawn();
    const auto clearSpan = [&](int y, int left, int right) {
        left = std::max(left, v.x1);
        right = std::min(right, v.x2);
        if (left <= right) {
            touch(left, y, right, y);
            std::memset(px + y * width_ + left, 0, static_cast<std::size_t>(right - left + 1));
        }
    };
    if (track.cleared && before.x1 == v.x1 && before.y1 == v.y1 && before.x2 == v.x2 &&
        before.y2 == v.y2) {
        const PageChanges& drawnSince = track.sinceClear;
        const int last = std::min(v.y2, drawnSince.bottom);
        for (int y = std::max(v.y1, drawnSince.top); y <= last; ++y) {
            const std::uint32_t mask = drawnSince.rows[static_cast<std::size_t>(y)];
            if (mask == 0) {
                continue;
            }
            const int lo = __builtin_ctz(mask);
            const int hi = 31 - __builtin_clz(mask);
            clearSpan(y, lo << PageChanges::kTileShift,
                      hi == 31 ? v.x2 : ((hi + 1) << PageChanges::kTileShift) - 1);
        }
    } else {
        for (int y = v.y1; y <= v.y2; ++y) {
            clearSpan(y, v.x1, v.x2);
        }
    }
    if (track.tracked) {
        track.cleared = true;
        track.clearedArea = v;
        track.sinceClear.clear();
    }
    // Text cells that lay wholly inside the viewport are gone with their pixels:
    // the columns whose 8 pixels lie between its edges.
    auto& grid = cells(drawnPage_);
    const int firstColumn = std::max((viewport_.x1 + 7) / 8 + 1, 1);
    const int lastColumn = std::min((viewport_.x2 + 1) / 8, 80);
    for (int row = 1; row <= rows_ && firstColumn <= lastColumn; ++row) {
        const int top = (row - 1) * cellHeight_;
        if (top < viewport_.y1 || top + cellHeight_ - 1 > viewport_.y2) {
            continue;
        }
        const auto rowStart = grid.begin() + (row - 1) * 80;
        std::fill(rowStart + (firstColumn - 1), rowStart + lastColumn, TextCell{' ', 7});
    }
    cursorRow_ = windowTop_;
    cursorColumn_ = 1;
}

// ---------------------------------------------------------------- inspection

const TextCell& Display::cell(int row, int column, int pageIndex) const {
    int p = pageIndex < 0 ? drawnPage_ : pageIndex;
    return cells_.at(static_cast<std::size_t>(p))
        .at(static_cast<std::size_t>((row - 1) * 80 + (column - 1)));
}

std::string Display::rowText(int row, int pageIndex) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) {
        s.push_back(cell(row, c, pageIndex).ch);
    }
    return s;
}

}  // namespace display
