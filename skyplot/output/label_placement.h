// Placing labels beside their stars without covering another label or a dot:
// a few candidate spots round the star, nearest first, then spots further off
// that a leader line ties to the star.
#pragma once

#include <optional>
#include <vector>

#include "skyplot/output/chart_page.h"

namespace skyplot {

// Boxes already on the page, looked up through a grid of square cells.
class PlacementGrid {
  public:
    PlacementGrid(PageBox area, double cell_mm);
    // Adds a box that labels must keep clear of; owner is its star (0 none).
    void add(const PageBox& box, int owner);
    // True when box lies inside the area and meets no box of another owner.
    bool isFree(const PageBox& box, int owner) const;

  private:
    struct Entry {
        PageBox box;
        int owner = 0;
    };
    int columnOf(double x) const;
    int rowOf(double y) const;
    PageBox area_;
    double cell_ = 4.0;
    int columns_ = 1;
    int rows_ = 1;
    std::vector<std::vector<Entry>> cells_;
};

struct PlacedLabel {
    PageBox box;
    std::optional<PageLine> leader;
};

// The first free spot for a label of width x height beside a dot of `radius`
// at (x, y), or nothing when every candidate is taken. The spot found is not
// added to the grid.
std::optional<PlacedLabel> placeLabel(const PlacementGrid& grid, int owner, double x, double y,
                                      double radius, double width, double height);

}  // namespace skyplot
