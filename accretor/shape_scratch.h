// A page of its own on which a shape is drawn once, whole, so that the pixels
// it paints can be kept as runs and painted again at any centre (the disc, the
// secondary star, the white dwarf and the hot spot).
#pragma once

#include <functional>
#include <memory>

#include "display/display.h"

namespace display {
class HeadlessBackend;
}

namespace accretor {

class ShapeScratch {
  public:
    // Shapes reaching further than this from their centre do not fit the page.
    static constexpr int kMostReach = 236;

    ShapeScratch();
    ~ShapeScratch();
    ShapeScratch(const ShapeScratch&) = delete;
    ShapeScratch& operator=(const ShapeScratch&) = delete;

    // Clears the square of half side reach + 2 about the page's centre to
    // background, calls draw(page, x, y) with that centre, and hands each run
    // of pixels of another colour within reach to run(colour, dy, from, to),
    // relative to the centre, row by row. False, with no run handed on, when
    // the drawing reached the square's corner: a fill that ran out of its
    // outline, whose pixels would depend on what lies around the shape.
    bool runsOf(int reach, int background,
                const std::function<void(display::Display& page, int x, int y)>& draw,
                const std::function<void(int colour, int dy, int from, int to)>& run);

  private:
    std::unique_ptr<display::HeadlessBackend> backend_;
    std::unique_ptr<display::Display> page_;
};

}  // namespace accretor
