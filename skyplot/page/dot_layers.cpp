#include "skyplot/page/dot_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace skyplot {

namespace {

// The area the grids cover: the frame and a margin wider than any dot.
struct GridArea {
    double left = 0.0;
    double top = 0.0;
    double cell = 0.5;
    int columns = 1;
    int rows = 1;

    GridArea(const PageBox& frame, double margin, double cell_mm) : cell(cell_mm) {
        left = frame.left - margin;
        top = frame.top - margin;
        columns = static_cast<int>((frame.right - frame.left + 2 * margin) / cell) + 1;
        rows = static_cast<int>((frame.bottom - frame.top + 2 * margin) / cell) + 1;
    }
    int column(double x) const {
        return std::clamp(static_cast<int>(std::floor((x - left) / cell)), 0, columns - 1);
    }
    int row(double y) const {
        return std::clamp(static_cast<int>(std::floor((y - top) / cell)), 0, rows - 1);
    }
};

// Rows of cells as bits, 64 to a word.
class BitRows {
  public:
    BitRows(int columns, int rows)
        : columns_(columns),
          words_((columns + 63) / 64),
          bits_(static_cast<std::size_t>(words_) * static_cast<std::size_t>(rows), 0) {}

    // Whether every cell of columns c1 to c2 of a row is set.
    bool all(int row, int c1, int c2) const {
        const std::uint64_t* line = lineOf(row);
        for (int word = c1 / 64; word <= c2 / 64; ++word) {
            const std::uint64_t mask = maskOf(word, c1, c2);
            if ((line[word] & mask) != mask) {
                return false;
            }
        }
        return true;
    }
    void set(int row, int c1, int c2) {
        c1 = std::max(c1, 0);
        c2 = std::min(c2, columns_ - 1);
        std::uint64_t* line = const_cast<std::uint64_t*>(lineOf(row));
        for (int word = c1 / 64; c1 <= c2 && word <= c2 / 64; ++word) {
            line[word] |= maskOf(word, c1, c2);
        }
    }

  private:
    const std::uint64_t* lineOf(int row) const {
        return &bits_[static_cast<std::size_t>(row) * static_cast<std::size_t>(words_)];
    }
    static std::uint64_t maskOf(int word, int c1, int c2) {
        const int from = std::max(c1, word * 64) - word * 64;
        const int to = std::min(c2, word * 64 + 63) - word * 64;
        const std::uint64_t upTo =
            to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
        return upTo & ~((std::uint64_t{1} << from) - 1);
    }
    int columns_ = 1;
    int words_ = 1;
    std::vector<std::uint64_t> bits_;
};

// Which dots the later dots cover whole: going backwards through the table, a
// dot is covered when every cell its white disc reaches into is already
// covered; then the cells lying wholly inside its white disc become covered.
std::vector<bool> coveredDots(const ChartPage& page, double margin) {
    const GridArea grid(page.frame, margin, 0.2);
    BitRows covered(grid.columns, grid.rows);
    std::vector<bool> hidden(page.stars.size(), false);
    // In cell units; the margin keeps every disc inside the grid, so the
    // coordinates are positive and truncation rounds down.
    const double perCell = 1.0 / grid.cell;
    for (std::size_t i = page.stars.size(); i-- > 0;) {
        const PageStar& s = page.stars[i];
        const double x = (s.x - grid.left) * perCell;
        const double y = (s.y - grid.top) * perCell;
        const double reach = (s.radius + page.ring_mm) * perCell;
        const int row1 = static_cast<int>(y - reach);
        const int row2 = static_cast<int>(y + reach);
        bool whole = true;
        for (int r = row1; r <= row2 && whole; ++r) {
            // The disc's widest extent within the row of cells.
            const double nearest = std::clamp(y, static_cast<double>(r), r + 1.0) - y;
            const double half = std::sqrt(std::max(0.0, reach * reach - nearest * nearest));
            whole = covered.all(r, static_cast<int>(x - half), static_cast<int>(x + half));
        }
        hidden[i] = whole;
        if (whole) {
            continue;
        }
        for (int r = row1; r <= row2; ++r) {
            // The cells wholly inside: within the disc's narrowest extent in the row.
            const double farthest = std::max(std::fabs(r - y), std::fabs(r + 1.0 - y));
            if (farthest >= reach) {
                continue;
            }
            const double half = std::sqrt(reach * reach - farthest * farthest);
            covered.set(r, static_cast<int>(std::ceil(x - half)), static_cast<int>(x + half) - 1);
        }
    }
    return hidden;
}

}  // namespace

std::vector<std::vector<const PageStar*>> dotLayers(const ChartPage& page) {
    double widest = page.ring_mm;
    for (const PageStar& s : page.stars) {
        widest = std::max(widest, s.radius + page.ring_mm);
    }
    const double margin = widest + 1.0;
    const std::vector<bool> hidden = coveredDots(page, margin);

    // Each cell holds the layer above the highest dot that reached into it.
    const GridArea grid(page.frame, margin, 0.5);
    std::vector<int> above(
        static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows), 0);
    std::vector<std::vector<const PageStar*>> layers;
    for (std::size_t i = 0; i < page.stars.size(); ++i) {
        if (hidden[i]) {
            continue;
        }
        const PageStar& s = page.stars[i];
        const double reach = s.radius + page.ring_mm;
        const int c1 = grid.column(s.x - reach);
        const int c2 = grid.column(s.x + reach);
        const int r1 = grid.row(s.y - reach);
        const int r2 = grid.row(s.y + reach);
        int layer = 0;
        for (int r = r1; r <= r2; ++r) {
            const int* line =
                &above[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.columns)];
            layer = std::max(layer, *std::max_element(line + c1, line + c2 + 1));
        }
        for (int r = r1; r <= r2; ++r) {
            int* line =
                &above[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.columns)];
            std::fill(line + c1, line + c2 + 1, layer + 1);
        }
        if (static_cast<std::size_t>(layer) >= layers.size()) {
            layers.resize(static_cast<std::size_t>(layer) + 1);
        }
        layers[static_cast<std::size_t>(layer)].push_back(&s);
    }
    // Within a layer the order is free: row by row, so that the moves from dot
    // to dot are short.
    for (std::vector<const PageStar*>& layer : layers) {
        std::sort(layer.begin(), layer.end(), [](const PageStar* a, const PageStar* b) {
            const int rowA = static_cast<int>(a->y / 5.0);
            const int rowB = static_cast<int>(b->y / 5.0);
            return rowA != rowB ? rowA < rowB : (rowA % 2 == 0 ? a->x < b->x : a->x > b->x);
        });
    }
    return layers;
}

}  // namespace skyplot
