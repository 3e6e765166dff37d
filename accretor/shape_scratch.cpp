#include "shape_scratch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/headless.h"

namespace accretor {

namespace {

// The shape's centre on the page.
constexpr int kCentreX = 320;
constexpr int kCentreY = 240;

}  // namespace

ShapeScratch::ShapeScratch() = default;
ShapeScratch::~ShapeScratch() = default;

bool ShapeScratch::runsOf(int reach, int background,
                          const std::function<void(display::Display&, int, int)>& draw,
                          const std::function<void(int, int, int, int)>& run) {
    if (reach < 0 || reach > kMostReach) {
        return false;
    }
    if (page_ == nullptr) {
        backend_ = std::make_unique<display::HeadlessBackend>();
        page_ = std::make_unique<display::Display>(*backend_, display::ScreenMode::Chart);
    }
    display::Display& page = *page_;
    // The square around the shape and a frame of two pixels around it.
    const int margin = reach + 2;
    page.drawLine(kCentreX - margin, kCentreY - margin, kCentreX + margin, kCentreY + margin,
                  background, display::LineKind::FilledBox);
    draw(page, kCentreX, kCentreY);
    const std::vector<std::uint8_t>& pixels = page.page(page.drawnPage());
    const auto width = static_cast<std::size_t>(page.width());
    const std::size_t corner = static_cast<std::size_t>(kCentreY - margin) * width +
                               static_cast<std::size_t>(kCentreX - margin);
    if (pixels[corner] != background) {
        return false;
    }
    for (int dy = -reach; dy <= reach; ++dy) {
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(kCentreY + dy) * width;
        int x = kCentreX - reach;
        const int end = kCentreX + reach;
        while (x <= end) {
            const std::uint8_t colour = row[x];
            if (colour == background) {
                ++x;
                continue;
            }
            const int from = x;
            while (x + 1 <= end && row[x + 1] == colour) {
                ++x;
            }
            run(colour, dy, from - kCentreX, x - kCentreX);
            ++x;
        }
    }
    return true;
}

}  // namespace accretor
