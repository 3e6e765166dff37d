#include "skyplot/screens/dot_masks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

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

// A dot's rows as 8-pixel words from its left reach: new = (old & keep) | set.
constexpr int kWordRadiusMax = 10;
constexpr int kRowWords = 3;
constexpr int kRowsMax = 2 * (kWordRadiusMax + 1) + 1;

struct DotWords {
    int reach = 0;
    int rows = 0;   // 0: not drawn by words
    int words = 0;  // words a row spans
    std::array<std::array<std::uint64_t, kRowWords>, kRowsMax> keep{};
    std::array<std::array<std::uint64_t, kRowWords>, kRowsMax> set{};
};

void markBoxes(std::span<const display::Box> boxes, int reach, std::uint8_t value,
               std::array<std::array<std::uint8_t, 8 * kRowWords>, kRowsMax>& keep,
               std::array<std::array<std::uint8_t, 8 * kRowWords>, kRowsMax>& set) {
    for (const display::Box& b : boxes) {
        for (int y = std::min(b.top, b.bottom); y <= std::max(b.top, b.bottom); ++y) {
            for (int x = std::min(b.left, b.right); x <= std::max(b.left, b.right); ++x) {
                const auto row = static_cast<std::size_t>(y + reach);
                const auto column = static_cast<std::size_t>(x + reach);
                keep[row][column] = 0;
                set[row][column] = value;
            }
        }
    }
}

std::array<DotWords, kWordRadiusMax + 1> makeDotWords() {
    std::array<DotWords, kWordRadiusMax + 1> table{};
    for (int r = 0; r <= kWordRadiusMax; ++r) {
        const DotMask& mask = kMasks[static_cast<std::size_t>(r)];
        // Every box lies within the reach, which leaves a row inside 24 pixels.
        if (!mask.valid || mask.reach > kWordRadiusMax + 1) {
            continue;
        }
        std::array<std::array<std::uint8_t, 8 * kRowWords>, kRowsMax> keep{};
        std::array<std::array<std::uint8_t, 8 * kRowWords>, kRowsMax> set{};
        for (auto& row : keep) {
            row.fill(0xFF);
        }
        markBoxes(mask.clearedBoxes, mask.reach, 0, keep, set);
        markBoxes(mask.paintedBoxes, mask.reach, 15, keep, set);
        DotWords& w = table[static_cast<std::size_t>(r)];
        w.reach = mask.reach;
        w.rows = 2 * mask.reach + 1;
        w.words = (w.rows + 7) / 8;
        for (std::size_t row = 0; row < keep.size(); ++row) {
            std::memcpy(w.keep[row].data(), keep[row].data(), keep[row].size());
            std::memcpy(w.set[row].data(), set[row].data(), set[row].size());
        }
    }
    return table;
}

// The rows of a dot of the given words a row into the page from line.
template <int kWords>
void writeRows(std::uint8_t* line, std::ptrdiff_t width, const DotWords& w) {
    // Read once: the stores through a byte pointer would have them read again.
    const int rows = w.rows;
    const std::array<std::uint64_t, kRowWords>* keep = w.keep.data();
    const std::array<std::uint64_t, kRowWords>* set = w.set.data();
    for (int row = 0; row < rows; ++row, line += width, ++keep, ++set) {
        for (int word = 0; word < kWords; ++word) {
            std::uint64_t pixels = 0;
            std::memcpy(&pixels, line + 8 * word, 8);
            pixels = (pixels & (*keep)[static_cast<std::size_t>(word)]) |
                     (*set)[static_cast<std::size_t>(word)];
            std::memcpy(line + 8 * word, &pixels, 8);
        }
    }
}

}  // namespace

bool DotStamper::draw(int x, int y, int r) const {
    static const std::array<DotWords, kWordRadiusMax + 1> kWords = makeDotWords();
    if (page_ == nullptr || r < 0 || r > kWordRadiusMax) {
        return drawFilledDotBySpans(screen_, x, y, r);
    }
    const DotWords& w = kWords[static_cast<std::size_t>(r)];
    // In 64 bits: x and y may be anywhere in the int range.
    const long long left = static_cast<long long>(x) - w.reach;
    const long long top = static_cast<long long>(y) - w.reach;
    if (w.rows == 0 || left < 0 || left > width_ - 8 * kRowWords || top < 0 ||
        top + w.rows > height_) {
        return drawFilledDotBySpans(screen_, x, y, r);
    }
    std::uint8_t* line = page_ + top * width_ + left;
    switch (w.words) {
        case 1:
            writeRows<1>(line, width_, w);
            break;
        case 2:
            writeRows<2>(line, width_, w);
            break;
        default:
            writeRows<3>(line, width_, w);
            break;
    }
    return true;
}

const DotMask& filledDotMask(int r) {
    static constexpr DotMask kNone{};
    if (r < 0 || r > kDotMaskLargestRadius) {
        return kNone;
    }
    return kMasks[static_cast<std::size_t>(r)];
}

bool drawFilledDotBySpans(display::Display& screen, int x, int y, int r) {
    const DotMask& mask = filledDotMask(r);
    // In 64 bits: x and y may be anywhere in the int range.
    const long long reach = mask.reach;
    if (!mask.valid || x - reach < 0 || y - reach < 0 || x + reach >= screen.width() ||
        y + reach >= screen.height()) {
        return false;
    }
    screen.fillBoxes(x, y, mask.clearedBoxes, 0);
    screen.fillBoxes(x, y, mask.paintedBoxes, 15);
    return true;
}

}  // namespace skyplot
