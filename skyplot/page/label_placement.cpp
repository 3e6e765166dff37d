#include "skyplot/page/label_placement.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace skyplot {

namespace {

// The gap between a dot's edge and its label: more than a cell's diagonal,
// by which the grid's test errs, so no spot meets its own dot in the grid.
constexpr double kGap_mm = 0.5;
constexpr int kRings = 3;

// Candidate boxes round a dot, at distance d from its centre: right first (as
// the screen puts labels), then the diagonals, the left, above and below.
std::array<PageBox, 8> candidatesAt(double x, double y, double d, double w, double h) {
    const double diagonal = d * 0.7071;
    const double spots[8][2] = {
        {x + d, y - h / 2},                    // right
        {x + diagonal, y - diagonal - h},      // upper right
        {x + diagonal, y + diagonal},          // lower right
        {x - d - w, y - h / 2},                // left
        {x - diagonal - w, y - diagonal - h},  // upper left
        {x - diagonal - w, y + diagonal},      // lower left
        {x - w / 2, y - d - h},                // above
        {x - w / 2, y + d},                    // below
    };
    std::array<PageBox, 8> boxes{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i] = {spots[i][0], spots[i][1], spots[i][0] + w, spots[i][1] + h};
    }
    return boxes;
}

}  // namespace

PlacementGrid::PlacementGrid(PageBox area) : area_(area) {
    columns_ = std::max(1, static_cast<int>(std::ceil((area.right - area.left) / kCell_mm)));
    rows_ = std::max(1, static_cast<int>(std::ceil((area.bottom - area.top) / kCell_mm)));
    words_ = (columns_ + 63) / 64;
    bits_.assign(static_cast<std::size_t>(words_) * static_cast<std::size_t>(rows_), 0);
}

// The cell of a distance from the area's edge, clamped to 0..last: negative
// distances clamp to 0, so truncation rounds down where it matters.
inline int cellAt(double distance, int last) {
    const double cell = distance * (1.0 / PlacementGrid::kCell_mm);
    if (!(cell > 0.0)) {
        return 0;
    }
    return cell >= static_cast<double>(last) ? last : static_cast<int>(cell);
}

void PlacementGrid::cellRange(const PageBox& box, int& column1, int& row1, int& column2,
                              int& row2) const {
    column1 = cellAt(box.left - area_.left, columns_ - 1);
    column2 = cellAt(box.right - area_.left, columns_ - 1);
    row1 = cellAt(box.top - area_.top, rows_ - 1);
    row2 = cellAt(box.bottom - area_.top, rows_ - 1);
}

namespace {

// The bits of columns from to to (0 to 63) of one word.
std::uint64_t bitsBetween(int from, int to) {
    const std::uint64_t upTo = to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
    return upTo & ~((std::uint64_t{1} << from) - 1);
}

}  // namespace

void PlacementGrid::take(int row, int column1, int column2) {
    std::uint64_t* line = &bits_[static_cast<std::size_t>(row) * static_cast<std::size_t>(words_)];
    for (int word = column1 / 64; word <= column2 / 64; ++word) {
        line[word] |= bitsBetween(std::max(column1, word * 64) - word * 64,
                                  std::min(column2, word * 64 + 63) - word * 64);
    }
}

bool PlacementGrid::anyTaken(int row, int column1, int column2) const {
    const std::uint64_t* line =
        &bits_[static_cast<std::size_t>(row) * static_cast<std::size_t>(words_)];
    for (int word = column1 / 64; word <= column2 / 64; ++word) {
        if ((line[word] & bitsBetween(std::max(column1, word * 64) - word * 64,
                                      std::min(column2, word * 64 + 63) - word * 64)) != 0) {
            return true;
        }
    }
    return false;
}

void PlacementGrid::addBox(const PageBox& box) {
    int column1 = 0;
    int row1 = 0;
    int column2 = 0;
    int row2 = 0;
    cellRange(box, column1, row1, column2, row2);
    for (int row = row1; row <= row2; ++row) {
        take(row, column1, column2);
    }
}

void PlacementGrid::addDisc(double x, double y, double radius) {
    // In cell units. Each row of cells takes the disc's widest extent within
    // the row.
    const double perCell = 1.0 / kCell_mm;
    const double cx = (x - area_.left) * perCell;
    const double cy = (y - area_.top) * perCell;
    const double r = radius * perCell;
    const int row1 = std::max(0, static_cast<int>(std::floor(cy - r)));
    const int row2 = std::min(rows_ - 1, static_cast<int>(std::floor(cy + r)));
    for (int row = row1; row <= row2; ++row) {
        const double nearest = std::clamp(cy, static_cast<double>(row), row + 1.0) - cy;
        const double half = std::sqrt(std::max(0.0, r * r - nearest * nearest));
        const int c1 = std::max(0, static_cast<int>(std::floor(cx - half)));
        const int c2 = std::min(columns_ - 1, static_cast<int>(std::floor(cx + half)));
        if (c1 <= c2) {
            take(row, c1, c2);
        }
    }
}

bool PlacementGrid::isFree(const PageBox& box) const {
    if (box.left < area_.left || box.right > area_.right || box.top < area_.top ||
        box.bottom > area_.bottom) {
        return false;
    }
    int column1 = 0;
    int row1 = 0;
    int column2 = 0;
    int row2 = 0;
    cellRange(box, column1, row1, column2, row2);
    for (int row = row1; row <= row2; ++row) {
        if (anyTaken(row, column1, column2)) {
            return false;
        }
    }
    return true;
}

std::optional<PlacedLabel> placeLabel(const PlacementGrid& grid, double x, double y, double radius,
                                      double width, double height) {
    for (int ring = 0; ring < kRings; ++ring) {
        const double d = radius + kGap_mm + static_cast<double>(ring) * 1.5 * height;
        for (const PageBox& box : candidatesAt(x, y, d, width, height)) {
            if (!grid.isFree(box)) {
                continue;
            }
            PlacedLabel placed;
            placed.box = box;
            if (ring > 0) {
                // From the dot's edge towards the label's nearest point.
                const double px = std::clamp(x, box.left, box.right);
                const double py = std::clamp(y, box.top, box.bottom);
                const double length = std::hypot(px - x, py - y);
                if (length > radius) {
                    const double ux = (px - x) / length;
                    const double uy = (py - y) / length;
                    placed.leader = PageLine{x + ux * radius, y + uy * radius, px, py, 0.15};
                }
            }
            return placed;
        }
    }
    return std::nullopt;
}

}  // namespace skyplot
