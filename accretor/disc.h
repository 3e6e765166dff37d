// The accretion disc: ten rings, outermost first, each an ellipse outline
// filled to its own colour, with the hole of a truncated disc.
//
// Drawn as outlines and fills, the disc costs ten flood fills a frame. Its
// pixels follow only from its shape (radius, aspect, type, ring colours) and
// its centre, as long as nothing in its box already has a ring's colour and
// the box lies inside the viewport. DiscStamp draws the disc once on a page
// of its own, keeps the pixels as runs and paints those runs, falling back to
// the outlines and fills wherever the conditions do not hold.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/display.h"

namespace display {
class HeadlessBackend;
}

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
    // Makes the runs of the shape; usable_ tells whether they may stand for it.
    void make(const DiscShape& shape);
    // Whether the box, moved to (px, py), lies in the viewport and holds no
    // pixel of a ring's colour.
    bool fits(const display::Display& screen, int px, int py) const;

    bool made_ = false;
    bool usable_ = false;
    bool stamped_ = false;
    DiscShape shape_;
    // The pixels drawn, as one-row boxes per colour, relative to the centre.
    std::array<std::vector<display::Box>, 16> runs_;
    display::Box box_;         // every pixel the disc draws or reads, relative to the centre
    std::uint16_t colours_ = 0;  // the ring colours, one bit each
    // The page the disc is drawn on to make the runs, kept between shapes.
    std::unique_ptr<display::HeadlessBackend> scratchBackend_;
    std::unique_ptr<display::Display> scratch_;
};

}  // namespace accretor
