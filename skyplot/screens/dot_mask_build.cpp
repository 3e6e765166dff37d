#include "skyplot/screens/dot_mask_build.h"

#include <cstdlib>

#include "display/headless.h"

namespace skyplot {

namespace {

struct DotSpan {
    int dy = 0;    // row, relative to the centre
    int left = 0;  // first and last column, relative to the centre
    int right = 0;
};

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
std::vector<display::Box> joinRows(const std::vector<DotSpan>& spans) {
    auto spansInRow = [&spans](int dy) {
        int count = 0;
        for (const DotSpan& s : spans) {
            count += s.dy == dy ? 1 : 0;
        }
        return count;
    };
    std::vector<display::Box> boxes;
    bool lastJoinable = false;
    for (const DotSpan& s : spans) {
        const bool joinable = spansInRow(s.dy) == 1;
        if (joinable && lastJoinable) {
            display::Box& last = boxes.back();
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
BuiltDotMask buildOn(display::Display& scratch, int r) {
    BuiltDotMask mask;
    std::vector<DotSpan> cleared;
    std::vector<DotSpan> painted;
    scratch.drawLine(0, 0, scratch.width() - 1, scratch.height() - 1, kBackground,
                     display::LineKind::FilledBox);
    mask.reach = r + 1;
    scratch.drawCircle(kScratchX, kScratchY, r + 1, 2);
    scratch.floodFill(kScratchX, kScratchY, 0, 2);
    scratch.drawCircle(kScratchX, kScratchY, r + 1, 0);
    if (!collectSpans(scratch, 0, mask.reach, cleared)) {
        return mask;
    }
    scratch.drawCircle(kScratchX, kScratchY, r, 15);
    scratch.floodFill(kScratchX, kScratchY, 15, 15);
    if (!collectSpans(scratch, 15, mask.reach, painted)) {
        return mask;
    }
    // Every painted pixel must lie in the cleared disc: then the second fill
    // meets only colour 0 and its outline, whatever was on the screen before.
    for (const DotSpan& p : painted) {
        for (int dx = p.left; dx <= p.right; ++dx) {
            if (!insideSpans(cleared, dx, p.dy)) {
                return mask;
            }
        }
    }
    mask.cleared = joinRows(cleared);
    mask.painted = joinRows(painted);
    mask.valid = true;
    return mask;
}

}  // namespace

BuiltDotMask buildDotMask(int r) {
    display::HeadlessBackend backend;
    display::Display scratch(backend);
    scratch.setScreenMode(display::ScreenMode::Chart);
    return buildOn(scratch, r);
}

}  // namespace skyplot
