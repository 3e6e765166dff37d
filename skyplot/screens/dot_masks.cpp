#include "skyplot/screens/dot_masks.h"

#include <array>
#include <cstdlib>

#include "display/headless.h"

namespace skyplot {

namespace {

// Dots of the chart have radii 2 to 10; a few more cost nothing.
constexpr int kLargestTabled = 24;
// Where the scratch dots are drawn, far from every edge.
constexpr int kScratchX = 320;
constexpr int kScratchY = 240;
// The scratch background: neither 0, 2 nor 15, so every changed pixel shows.
constexpr int kBackground = 7;

// Row spans of the pixels of one colour around the scratch centre. Looks two
// pixels beyond reach, so a fill that escaped its outline (and so covered the
// whole background) shows; returns false then.
bool collectSpans(const display::Display& scratch, int colour, int reach,
                  std::vector<DotSpan>& spans) {
    const int look = reach + 2;
    for (int dy = -look; dy <= look; ++dy) {
        int dx = -look;
        while (dx <= look) {
            if (scratch.getPixel(kScratchX + dx, kScratchY + dy) != colour) {
                ++dx;
                continue;
            }
            const int left = dx;
            while (dx <= look && scratch.getPixel(kScratchX + dx, kScratchY + dy) == colour) {
                ++dx;
            }
            const DotSpan span{dy, left, dx - 1};
            if (std::abs(dy) > reach || -span.left > reach || span.right > reach) {
                return false;
            }
            spans.push_back(span);
        }
    }
    return true;
}

bool insideSpans(const std::vector<DotSpan>& spans, int dx, int dy) {
    for (const DotSpan& s : spans) {
        if (s.dy == dy && s.left <= dx && dx <= s.right) {
            return true;
        }
    }
    return false;
}

// Joins spans into boxes: a row holding one span only joins the box above
// when that box is made of such rows with the same columns. Spans come row by
// row, top first.
std::vector<DotBox> joinRows(const std::vector<DotSpan>& spans) {
    auto spansInRow = [&spans](int dy) {
        int count = 0;
        for (const DotSpan& s : spans) {
            count += s.dy == dy ? 1 : 0;
        }
        return count;
    };
    std::vector<DotBox> boxes;
    bool lastJoinable = false;
    for (const DotSpan& s : spans) {
        const bool joinable = spansInRow(s.dy) == 1;
        if (joinable && lastJoinable) {
            DotBox& last = boxes.back();
            if (last.bottom + 1 == s.dy && last.left == s.left && last.right == s.right) {
                last.bottom = s.dy;
                continue;
            }
        }
        boxes.push_back({s.dy, s.dy, s.left, s.right});
        lastJoinable = joinable;
    }
    return boxes;
}

// Runs the five steps of a filled dot on the scratch screen over a background
// that none of them uses and reads back what they changed.
DotMask buildMask(display::Display& scratch, int r) {
    DotMask mask;
    scratch.drawLine(0, 0, scratch.width() - 1, scratch.height() - 1, kBackground,
                     display::LineKind::FilledBox);
    mask.reach = r + 1;
    scratch.drawCircle(kScratchX, kScratchY, r + 1, 2);
    scratch.floodFill(kScratchX, kScratchY, 0, 2);
    scratch.drawCircle(kScratchX, kScratchY, r + 1, 0);
    if (!collectSpans(scratch, 0, mask.reach, mask.cleared)) {
        return mask;
    }
    scratch.drawCircle(kScratchX, kScratchY, r, 15);
    scratch.floodFill(kScratchX, kScratchY, 15, 15);
    if (!collectSpans(scratch, 15, mask.reach, mask.painted)) {
        return mask;
    }
    // Every painted pixel must lie in the cleared disc: then the second fill
    // meets only colour 0 and its outline, whatever was on the screen before.
    for (const DotSpan& p : mask.painted) {
        for (int dx = p.left; dx <= p.right; ++dx) {
            if (!insideSpans(mask.cleared, dx, p.dy)) {
                return mask;
            }
        }
    }
    mask.clearedBoxes = joinRows(mask.cleared);
    mask.paintedBoxes = joinRows(mask.painted);
    mask.valid = true;
    return mask;
}

const std::array<DotMask, kLargestTabled + 1>& maskTable() {
    // A constant table, made once from the display's own drawing.
    static const std::array<DotMask, kLargestTabled + 1> table = [] {
        display::HeadlessBackend backend;
        display::Display scratch(backend);
        scratch.setScreenMode(display::ScreenMode::Chart);
        std::array<DotMask, kLargestTabled + 1> t{};
        for (int r = 0; r <= kLargestTabled; ++r) {
            t[static_cast<std::size_t>(r)] = buildMask(scratch, r);
        }
        return t;
    }();
    return table;
}

}  // namespace

const DotMask& filledDotMask(int r) {
    static const DotMask none;
    if (r < 0 || r > kLargestTabled) {
        return none;
    }
    return maskTable()[static_cast<std::size_t>(r)];
}

bool drawFilledDotBySpans(display::Display& screen, int x, int y, int r) {
    const DotMask& mask = filledDotMask(r);
    if (!mask.valid || x - mask.reach < 0 || y - mask.reach < 0 ||
        x + mask.reach >= screen.width() || y + mask.reach >= screen.height()) {
        return false;
    }
    screen.fillBoxes(x, y, mask.clearedBoxes, 0);
    screen.fillBoxes(x, y, mask.paintedBoxes, 15);
    return true;
}

}  // namespace skyplot
