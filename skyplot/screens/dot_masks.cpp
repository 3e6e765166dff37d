#include "skyplot/screens/dot_masks.h"

#include <array>
#include <cstddef>

namespace skyplot {

namespace {

// One radius of the generated table: its boxes lie in kDotMaskBoxes.
struct DotMaskEntry {
    bool valid;
    int reach;
    std::size_t clearedFirst;
    std::size_t clearedCount;
    std::size_t paintedFirst;
    std::size_t paintedCount;
};

#include "dot_mask_table.inc"

constexpr std::size_t kTabled = kDotMaskLargestRadius + 1;
static_assert(std::size(kDotMaskEntries) == kTabled);

constexpr std::array<DotMask, kTabled> makeMasks() {
    std::array<DotMask, kTabled> masks{};
    for (std::size_t r = 0; r < kTabled; ++r) {
        const DotMaskEntry& e = kDotMaskEntries[r];
        masks[r].valid = e.valid;
        masks[r].reach = e.reach;
        masks[r].clearedBoxes =
            std::span<const display::Box>(kDotMaskBoxes + e.clearedFirst, e.clearedCount);
        masks[r].paintedBoxes =
            std::span<const display::Box>(kDotMaskBoxes + e.paintedFirst, e.paintedCount);
    }
    return masks;
}

constexpr std::array<DotMask, kTabled> kMasks = makeMasks();

}  // namespace

const DotMask& filledDotMask(int r) {
    static constexpr DotMask kNone{};
    if (r < 0 || r > kDotMaskLargestRadius) {
        return kNone;
    }
    return kMasks[static_cast<std::size_t>(r)];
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
