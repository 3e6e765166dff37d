#include "filled_ellipse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numbers.h"

namespace accretor {

namespace {

// An ellipse reaching no further than this from its centre is kept as runs.
constexpr int kScratchReach = 200;

// Centres further out than this are left to the outline and the fill.
constexpr double kFarCentre = 1.0e6;

}  // namespace

void drawFilledEllipse(display::Display& screen, const EllipseShape& shape, double cx, double cy) {
    screen.drawCircle(cx, cy, shape.radius, shape.colour, shape.aspect);
    screen.floodFill(cx, cy, shape.colour);
}

FilledEllipseStamp::FilledEllipseStamp() = default;
FilledEllipseStamp::~FilledEllipseStamp() = default;

// A copy starts without runs: they are made again at its first ellipse.
FilledEllipseStamp::FilledEllipseStamp(const FilledEllipseStamp&) : FilledEllipseStamp() {}

FilledEllipseStamp& FilledEllipseStamp::operator=(const FilledEllipseStamp& other) {
    if (this != &other) {
        made_ = false;
        usable_ = false;
    }
    return *this;
}

void FilledEllipseStamp::make(const EllipseShape& shape) {
    made_ = true;
    usable_ = false;
    shape_ = shape;
    runs_.clear();
    if (shape.colour < 0 || shape.colour > 15 || !std::isfinite(shape.radius) ||
        !std::isfinite(shape.aspect) || shape.radius < 0 || shape.aspect <= 0) {
        return;
    }
    // The outline lies within the longer semi-axis of the centre, rounded.
    const double longest =
        std::max({shape.radius, shape.radius * shape.aspect, shape.radius / shape.aspect});
    if (!(longest < kScratchReach - 1)) {
        return;
    }
    const int reach = static_cast<int>(std::ceil(longest)) + 1;
    const int background = shape.colour == 0 ? 1 : 0;
    // The fill reads the centre whatever it paints.
    box_ = {0, 0, 0, 0};
    usable_ = scratch_.runsOf(
        reach, background,
        [&shape](display::Display& page, int x, int y) { drawFilledEllipse(page, shape, x, y); },
        [this](int, int dy, int from, int to) {
            runs_.push_back({dy, dy, from, to});
            box_.widenTo(from, dy);
            box_.widenTo(to, dy);
        });
    if (!usable_) {
        runs_.clear();
    }
}

bool FilledEllipseStamp::fits(const display::Display& screen, int x, int y) const {
    const display::Box view = screen.viewportEdges();
    const long long left = static_cast<long long>(view.left) + x + box_.left;
    const long long right = static_cast<long long>(view.left) + x + box_.right;
    const long long top = static_cast<long long>(view.top) + y + box_.top;
    const long long bottom = static_cast<long long>(view.top) + y + box_.bottom;
    if (left < view.left || right > view.right || top < view.top || bottom > view.bottom) {
        return false;
    }
    const std::uint8_t* page = screen.page(screen.drawnPage()).data();
    const auto width = static_cast<std::size_t>(screen.width());
    const auto span = static_cast<std::size_t>(right - left + 1);
    for (long long row = top; row <= bottom; ++row) {
        const std::uint8_t* at =
            page + static_cast<std::size_t>(row) * width + static_cast<std::size_t>(left);
        if (std::memchr(at, shape_.colour, span) != nullptr) {
            return false;
        }
    }
    return true;
}

void FilledEllipseStamp::draw(display::Display& screen, const EllipseShape& shape, double cx,
                              double cy) {
    if (!made_ || !(shape == shape_)) {
        make(shape);
    }
    // The centre as the display rounds it.
    stamped_ = usable_ && std::fabs(cx) <= kFarCentre && std::fabs(cy) <= kFarCentre;
    const int x = stamped_ ? num::roundToInt32(cx) : 0;
    const int y = stamped_ ? num::roundToInt32(cy) : 0;
    stamped_ = stamped_ && fits(screen, x, y);
    if (!stamped_) {
        drawFilledEllipse(screen, shape, cx, cy);
        return;
    }
    screen.fillBoxes(x, y, runs_, shape.colour);
}

}  // namespace accretor
