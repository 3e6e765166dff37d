// Placing labels beside their stars without covering another label or a dot:
// a few candidate spots round the star, nearest first, then spots further off
// that a leader line ties to the star.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "skyplot/page/chart_page.h"

namespace skyplot {

// What is taken on the page, as a bitmap of small square cells: a cell is
// taken when anything placed there reaches into it, so a box whose cells are
// all free meets nothing placed (the test errs on the safe side, by at most a
// cell).
class PlacementGrid {
  public:
    static constexpr double kCell_mm = 0.3;

    explicit PlacementGrid(PageBox area);
    void addBox(const PageBox& box);
    void addDisc(double x, double y, double radius);
    // True when box lies inside the area and meets nothing added.
    bool isFree(const PageBox& box) const;

  private:
    // The cells a box reaches into, clamped to the area.
    void cellRange(const PageBox& box, int& column1, int& row1, int& column2, int& row2) const;
    void take(int row, int column1, int column2);
    bool anyTaken(int row, int column1, int column2) const;

    PageBox area_;
    int columns_ = 1;
    int rows_ = 1;
    int words_ = 1;  // 64-bit words per row
    std::vector<std::uint64_t> bits_;
};

struct PlacedLabel {
    PageBox box;
    std::optional<PageLine> leader;
};

// The first free spot for a label of width x height beside a dot that reaches
// `radius` from (x, y), or nothing when every candidate is taken. The spot
// found is not added to the grid.
std::optional<PlacedLabel> placeLabel(const PlacementGrid& grid, double x, double y, double radius,
                                      double width, double height);

}  // namespace skyplot
