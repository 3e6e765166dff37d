// The pixels a filled star dot changes, as row boxes, so that a chart of many
// thousands of stars draws each dot with a few row fills instead of three
// circles and two flood fills.
//
// A filled dot of radius r is: the circle of radius r + 1 in colour 2, a flood
// fill from the centre with colour 0 up to colour 2, the same circle in colour
// 0, the circle of radius r in colour 15 and a flood fill with 15 up to 15. On
// a screen holding no colour 2 near the dot, its result depends only on r: the
// disc that the first three steps set to 0, then the disc the last two set to
// 15. Both discs are taken from the display's own circle and fill on a scratch
// screen when the program is built (dot_mask_build.h), so the boxes give
// exactly the pixels of the five steps, and the table is constant data.
#pragma once

#include <cstdint>
#include <span>

#include "display/display.h"

namespace skyplot {

struct DotMask {
    bool valid = false;  // false: draw this radius with circles and fills
    // Relative to the centre, neighbouring rows of equal span joined.
    std::span<const display::Box> clearedBoxes;  // set to colour 0
    std::span<const display::Box> paintedBoxes;  // then set to colour 15
    int reach = 0;                               // no box reaches further than this from the centre
};

// The mask of a filled dot of radius r; not valid for radii outside the table
// or a radius whose outline would let a fill escape.
const DotMask& filledDotMask(int r);

// Draws the filled dot of radius r at (x, y) by its mask; returns false (and
// draws nothing) when the mask is not valid or the dot is not wholly on the
// screen.
bool drawFilledDotBySpans(display::Display& screen, int x, int y, int r);

// Draws filled dots as drawFilledDotBySpans does. A dot of a radius up to 10
// whose rows lie wholly on the page, with room for 24 pixels from its left
// reach and the viewport the whole screen, is written straight into the page:
// each row as up to three 8-pixel words, the screen's pixels kept where the
// dot leaves them, 0 where it clears and 15 where it paints. Any other dot
// goes through drawFilledDotBySpans. For a pass in which the viewport and the
// drawn page stay as they are.
class DotStamper {
  public:
    explicit DotStamper(display::Display& screen)
        : screen_(screen),
          page_(screen.wholeDrawnPage()),
          width_(screen.width()),
          height_(screen.height()) {}

    // As drawFilledDotBySpans: false (nothing drawn) for a radius without a
    // valid mask or a dot not wholly on the screen.
    bool draw(int x, int y, int r) const;

  private:
    display::Display& screen_;
    std::uint8_t* page_;
    int width_;
    int height_;
};

}  // namespace skyplot
