// The accretion disc: ten rings, outermost first, each an ellipse outline
// filled to its own colour, with the hole of a truncated disc.
//
// Drawn as outlines and fills, the disc costs ten flood fills a frame. Its
// pixels follow only from its shape (radius, aspect, type, ring colours) and
// its centre, as long as nothing in its box already has a ring's colour and
// the box lies inside the viewport. DiscStamp draws the disc once on a page
// of its own, keeps the pixels as runs (for the last shapes met) and paints
// those runs, falling back to the outlines and fills wherever the conditions
// do not hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "shape_scratch.h"

namespace accretor {

struct DiscShape {
    int systemType = 0;
    int discRadius = 0;
    double aspect = 1.0;  // cosIncl * aspectRatio
    std::array<std::int16_t, 10> ringColour{};

    bool operator==(const DiscShape&) const = default;
};

// The disc centred on (px, py), viewport coordinates, drawn as outlines and
// flood fills.
void drawDiscRings(display::Display& screen, const DiscShape& shape, int px, int py);

class DiscStamp {
  public:
    DiscStamp();
    ~DiscStamp();
    DiscStamp(const DiscStamp& other);
    DiscStamp& operator=(const DiscStamp& other);

    // The same pixels as drawDiscRings.
    void draw(display::Display& screen, const DiscShape& shape, int px, int py);
    // Whether the last disc was painted from the runs (not drawn as outlines and fills).
    bool stamped() const { return stamped_; }

  private:
    // The runs of one shape; usable tells whether they may stand for it.
    struct Kept {
        DiscShape shape;
        bool usable = false;
        // The pixels drawn, as one-row boxes per colour, relative to the centre.
        std::array<std::vector<display::Box>, 16> runs;
        display::Box box;           // every pixel the disc draws or reads, relative to the centre
        std::uint16_t colours = 0;  // the ring colours, one bit each
    };
    // An outburst steps the rings through the same colourings each time: the
    // shapes met last are kept, the one met longest ago making room.
    static constexpr std::size_t kShapesKept = 24;

    void make(Kept& kept);
    // Whether the box, moved to (px, py), lies in the viewport and holds no
    // pixel of a ring's colour.
    bool fits(const Kept& kept, const display::Display& screen, int px, int py) const;

    bool stamped_ = false;
    std::vector<Kept> kept_;  // the shape drawn last at the back
    ShapeScratch scratch_;    // the page the runs are made on, kept between shapes
};

}  // namespace accretor
