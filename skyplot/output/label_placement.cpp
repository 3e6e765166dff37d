#include "skyplot/output/label_placement.h"

#include <algorithm>
#include <cmath>

namespace skyplot {

namespace {

bool overlaps(const PageBox& a, const PageBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The gap between a dot's edge and its label, and the rings further off.
constexpr double kGap_mm = 0.5;
constexpr int kRings = 3;

// Candidate boxes round a dot, at distance d from its centre: right first (as
// the screen puts labels), then the diagonals, the left, above and below.
std::vector<PageBox> candidatesAt(double x, double y, double d, double w, double h) {
    const double diagonal = d * 0.7071;
    const double spots[][2] = {
        {x + d, y - h / 2},                    // right
        {x + diagonal, y - diagonal - h},      // upper right
        {x + diagonal, y + diagonal},          // lower right
        {x - d - w, y - h / 2},                // left
        {x - diagonal - w, y - diagonal - h},  // upper left
        {x - diagonal - w, y + diagonal},      // lower left
        {x - w / 2, y - d - h},                // above
        {x - w / 2, y + d},                    // below
    };
    std::vector<PageBox> boxes;
    for (const auto& spot : spots) {
        boxes.push_back({spot[0], spot[1], spot[0] + w, spot[1] + h});
    }
    return boxes;
}

// The point of box nearest to (x, y).
void nearestPoint(const PageBox& box, double x, double y, double& px, double& py) {
    px = std::clamp(x, box.left, box.right);
    py = std::clamp(y, box.top, box.bottom);
}

}  // namespace

PlacementGrid::PlacementGrid(PageBox area, double cell_mm) : area_(area), cell_(cell_mm) {
    columns_ = std::max(1, static_cast<int>(std::ceil((area.right - area.left) / cell_)));
    rows_ = std::max(1, static_cast<int>(std::ceil((area.bottom - area.top) / cell_)));
    cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
}

int PlacementGrid::columnOf(double x) const {
    const double c = std::floor((x - area_.left) / cell_);
    return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(columns_ - 1)));
}

int PlacementGrid::rowOf(double y) const {
    const double r = std::floor((y - area_.top) / cell_);
    return static_cast<int>(std::clamp(r, 0.0, static_cast<double>(rows_ - 1)));
}

void PlacementGrid::add(const PageBox& box, int owner) {
    for (int row = rowOf(box.top); row <= rowOf(box.bottom); ++row) {
        for (int column = columnOf(box.left); column <= columnOf(box.right); ++column) {
            cells_[static_cast<std::size_t>(row * columns_ + column)].push_back({box, owner});
        }
    }
}

bool PlacementGrid::isFree(const PageBox& box, int owner) const {
    if (box.left < area_.left || box.right > area_.right || box.top < area_.top ||
        box.bottom > area_.bottom) {
        return false;
    }
    for (int row = rowOf(box.top); row <= rowOf(box.bottom); ++row) {
        for (int column = columnOf(box.left); column <= columnOf(box.right); ++column) {
            for (const Entry& e : cells_[static_cast<std::size_t>(row * columns_ + column)]) {
                if ((owner == 0 || e.owner != owner) && overlaps(e.box, box)) {
                    return false;
                }
            }
        }
    }
    return true;
}

std::optional<PlacedLabel> placeLabel(const PlacementGrid& grid, int owner, double x, double y,
                                      double radius, double width, double height) {
    for (int ring = 0; ring < kRings; ++ring) {
        const double d = radius + kGap_mm + static_cast<double>(ring) * 1.5 * height;
        for (const PageBox& box : candidatesAt(x, y, d, width, height)) {
            if (!grid.isFree(box, owner)) {
                continue;
            }
            PlacedLabel placed;
            placed.box = box;
            if (ring > 0) {
                // From the dot's edge towards the label's nearest point.
                double px = 0.0;
                double py = 0.0;
                nearestPoint(box, x, y, px, py);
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
