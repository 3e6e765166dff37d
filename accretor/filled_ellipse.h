// An ellipse outline filled to its own colour from its centre: the secondary
// star, the white dwarf and the hot spot of every frame.
//
// Its pixels follow only from its shape and its centre rounded to a pixel, as
// long as nothing in its box already has its colour and the box lies inside
// the viewport. FilledEllipseStamp draws it once on a page of its own, keeps
// the pixels as runs and paints those runs, falling back to the outline and
// the fill wherever the conditions do not hold.
#pragma once

#include <vector>

#include "display/display.h"
#include "shape_scratch.h"

namespace accretor {

struct EllipseShape {
    double radius = 0.0;
    double aspect = 1.0;
    int colour = 0;

    bool operator==(const EllipseShape&) const = default;
};

// The ellipse centred on (cx, cy), viewport coordinates, drawn as an outline
// and a flood fill.
void drawFilledEllipse(display::Display& screen, const EllipseShape& shape, double cx, double cy);

class FilledEllipseStamp {
  public:
    FilledEllipseStamp();
    ~FilledEllipseStamp();
    FilledEllipseStamp(const FilledEllipseStamp& other);
    FilledEllipseStamp& operator=(const FilledEllipseStamp& other);

    // The same pixels as drawFilledEllipse.
    void draw(display::Display& screen, const EllipseShape& shape, double cx, double cy);
    // Whether the last ellipse was painted from the runs.
    bool stamped() const { return stamped_; }

  private:
    void make(const EllipseShape& shape);
    // Whether the box, moved to the centre (x, y), lies in the viewport and
    // holds no pixel of the colour.
    bool fits(const display::Display& screen, int x, int y) const;

    bool made_ = false;
    bool usable_ = false;
    bool stamped_ = false;
    EllipseShape shape_;
    std::vector<display::Box> runs_;  // the pixels drawn, relative to the centre
    display::Box box_;                // every pixel drawn or read, relative to the centre
    ShapeScratch scratch_;            // the page the runs are made on, kept between shapes
};

}  // namespace accretor
