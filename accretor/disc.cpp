#include "disc.h"

#include <algorithm>
#include <cstring>

#include "base/numbers.h"

namespace accretor {

namespace {

// A disc reaching no further than this from its centre is kept as runs.
constexpr int kScratchReach = ShapeScratch::kMostReach;

int ringRadius(const DiscShape& shape, int j) {
    const int divisions = 3 * shape.systemType + 12;
    return num::roundToInt16(static_cast<double>(shape.discRadius * (divisions - j)) / divisions);
}

int holeRadius(const DiscShape& shape) {
    const int type = shape.systemType;
    const int divisions = 3 * type + 12;
    return num::roundToInt16(static_cast<double>((3 * type + 2) * shape.discRadius) / divisions);
}

}  // namespace

// Each fill starts just inside its ring's left end and is bounded by its own
// colour only, so a ring whose colour differs from the ring outside it repaints
// its interior (down to the hole of a truncated disc, drawn in the same colour)
// and a ring of the same colour adds nothing.
void drawDiscRings(display::Display& screen, const DiscShape& shape, int px, int py) {
    const int hole = holeRadius(shape);
    for (int j = 0; j < 10; ++j) {
        const int colour = shape.ringColour[static_cast<std::size_t>(j)];
        const int r = ringRadius(shape, j);
        screen.drawCircle(px, py, r, colour, shape.aspect);
        if (shape.systemType > 0) {
            screen.drawCircle(px, py, hole, colour, shape.aspect);
        }
        screen.floodFill(px - r + 1, py, colour);
    }
}

DiscStamp::DiscStamp() = default;
DiscStamp::~DiscStamp() = default;

// A copy starts without runs: they are made again at its first disc.
DiscStamp::DiscStamp(const DiscStamp&) : DiscStamp() {}

DiscStamp& DiscStamp::operator=(const DiscStamp& other) {
    if (this != &other) {
        kept_.clear();
    }
    return *this;
}

void DiscStamp::make(Kept& kept) {
    const DiscShape& shape = kept.shape;
    kept.usable = false;
    for (auto& runs : kept.runs) {
        runs.clear();
    }
    // Every outline lies within its radius of the centre in both directions
    // (the aspect shortens one axis), and so does each fill's start point.
    int reach = std::max(holeRadius(shape), 0);
    kept.colours = 0;
    for (int j = 0; j < 10; ++j) {
        const int colour = shape.ringColour[static_cast<std::size_t>(j)];
        if (colour < 0 || colour > 15) {
            return;  // a colour that depends on the text colour, or is wrapped
        }
        kept.colours = static_cast<std::uint16_t>(kept.colours | (1u << colour));
        reach = std::max(reach, ringRadius(shape, j));
    }
    if (reach > kScratchReach || shape.discRadius < 0) {
        return;
    }
    // A background of a colour no ring has, so every pixel the disc draws shows.
    int background = 0;
    while ((kept.colours >> background) & 1u) {
        ++background;
    }
    // Every fill's start point is read whatever the fill paints.
    kept.box = {0, 0, -ringRadius(shape, 0) + 1, -ringRadius(shape, 0) + 1};
    for (int j = 1; j < 10; ++j) {
        kept.box.widenTo(-ringRadius(shape, j) + 1, 0);
    }
    kept.usable = scratch_.runsOf(
        reach, background,
        [&shape](display::Display& page, int x, int y) { drawDiscRings(page, shape, x, y); },
        [&kept](int colour, int dy, int from, int to) {
            kept.runs[static_cast<std::size_t>(colour)].push_back({dy, dy, from, to});
            kept.box.widenTo(from, dy);
            kept.box.widenTo(to, dy);
        });
}

bool DiscStamp::fits(const Kept& kept, const display::Display& screen, int px, int py) const {
    const display::Box& box = kept.box;
    const std::uint16_t colours = kept.colours;
    const display::Box view = screen.viewportEdges();
    const long long left = static_cast<long long>(view.left) + px + box.left;
    const long long right = static_cast<long long>(view.left) + px + box.right;
    const long long top = static_cast<long long>(view.top) + py + box.top;
    const long long bottom = static_cast<long long>(view.top) + py + box.bottom;
    if (left < view.left || right > view.right || top < view.top || bottom > view.bottom) {
        return false;
    }
    // Bytes of a ring's colour, eight at a time: a word XORed with the colour
    // repeated has a zero byte where the colour is.
    std::uint64_t patterns[16];
    int count = 0;
    for (int c = 0; c < 16; ++c) {
        if ((colours >> c) & 1u) {
            patterns[count++] = 0x0101010101010101ull * static_cast<std::uint64_t>(c);
        }
    }
    constexpr std::uint64_t kLow = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint8_t* page = screen.page(screen.drawnPage()).data();
    const auto width = static_cast<std::size_t>(screen.width());
    const auto span = static_cast<std::size_t>(right - left + 1);
    for (long long y = top; y <= bottom; ++y) {
        const std::uint8_t* row =
            page + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(left);
        std::size_t i = 0;
        for (; i + 8 <= span; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, row + i, 8);
            for (int k = 0; k < count; ++k) {
                const std::uint64_t x = word ^ patterns[k];
                if (((x - kLow) & ~x & kHigh) != 0) {
                    return false;
                }
            }
        }
        for (; i < span; ++i) {
            if (row[i] < 16 && ((colours >> row[i]) & 1u) != 0) {
                return false;
            }
        }
    }
    return true;
}

void DiscStamp::draw(display::Display& screen, const DiscShape& shape, int px, int py) {
    auto found =
        std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.shape == shape; });
    if (found == kept_.end()) {
        if (kept_.size() >= kShapesKept) {
            kept_.erase(kept_.begin());
        }
        kept_.emplace_back();
        kept_.back().shape = shape;
        make(kept_.back());
    } else if (found + 1 != kept_.end()) {
        std::rotate(found, found + 1, kept_.end());
    }
    const Kept& kept = kept_.back();
    stamped_ = kept.usable && fits(kept, screen, px, py);
    if (!stamped_) {
        drawDiscRings(screen, shape, px, py);
        return;
    }
    for (int colour = 0; colour < 16; ++colour) {
        if (!kept.runs[static_cast<std::size_t>(colour)].empty()) {
            screen.fillBoxes(px, py, kept.runs[static_cast<std::size_t>(colour)], colour);
        }
    }
}

}  // namespace accretor
