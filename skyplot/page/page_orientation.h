// Which way the sky lies on the page: the sides of the plot frame that north
// and east point to in a view, the footer's words for them, and the scale
// bar's caption in arcminutes when the chart's scale row gives its ticks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skyplot {

enum class FrameSide { Top, Bottom, Left, Right };

struct PageOrientation {
    FrameSide north = FrameSide::Top;
    FrameSide east = FrameSide::Left;
    bool mirrored = false;
};

// Whether the frame line says the chart is mirrored ("mirrored", "mirror
// image"), in any letter case.
bool saysMirrored(std::string_view frameLine);

// A chart has north up and east left as it is drawn; a mirrored one east
// right. The F view (flipSign -1) turns the picture half round.
PageOrientation orientationOf(std::string_view frameLine, int flipSign);

// "north up, east left", "north down, east right", ...
std::string orientationWords(const PageOrientation& o);

// The tick spacing that the scale row gives as "ticks 10'", as the caption
// "10'"; nothing when the row gives none.
std::optional<std::string> tickArcminCaption(std::string_view scaleLine);

}  // namespace skyplot
