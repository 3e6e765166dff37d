// The chart as one printed page: the screen's picture laid out in millimetres
// on a portrait sheet, with title lines, the plot frame and its ticks, the
// dots, the variable's X, the labels of the display mode placed clear of one
// another, the lettering as a table, and a footer. Pure geometry over the
// chart model and the view mapping; cairo (page_cairo.h) and the SVG writer
// (page_svg.h) draw what it lays out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_model.h"

namespace skyplot {

struct PaperSize {
    std::string name;
    double width_mm = 210.0;
    double height_mm = 297.0;
};

PaperSize a4Paper();
PaperSize letterPaper();
// "a4" or "letter", in any letter case; nothing for another name.
std::optional<PaperSize> paperNamed(std::string_view name);

// The measures of the page's font (DejaVu Sans) for a font size of 1: the
// advance of a text, and the extent above and below the baseline.
class PageFont {
  public:
    virtual ~PageFont() = default;
    // Text as Latin-1 bytes, control characters already replaced.
    virtual double width(std::string_view latin1, bool bold) const = 0;
    virtual double ascent() const = 0;
    virtual double descent() const = 0;
};

// What of the chart screen's state the page shows.
struct PageView {
    int displayMode = 2;
    int flipSign = 1;
    bool dotFill = true;
    float radiusPerMag = 0.0f;
};

struct PageSettings {
    PaperSize paper;
    std::string madeDate;  // "YYYY-MM-DD", shown in the footer
};

struct PageBox {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

struct PageLine {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    double width = 0.3;
};

// A text with its baseline start (or end, for right-aligned text), in UTF-8.
struct PageText {
    std::string text;
    double x = 0.0;
    double y = 0.0;
    double size = 3.0;
    bool bold = false;
    bool alignRight = false;
};

// A star's dot: centre and radius in millimetres, and its table position.
struct PageStar {
    int index = 0;
    double x = 0.0;
    double y = 0.0;
    double radius = 0.0;
};

struct PageLabel {
    int index = 0;  // the star it belongs to
    PageText text;
    PageBox box;                     // the text's extent, for the placement
    std::optional<PageLine> leader;  // a line to the star, for a label set further off
};

struct ChartPage {
    PaperSize paper;
    double pixel_mm = 0.45;  // millimetres per screen pixel
    PageBox frame;
    double frameWidth = 0.3;
    std::vector<PageText> headings;
    std::vector<PageLine> ticks;
    bool dotFill = true;
    double ring_mm = 0.45;     // the white ring round a filled dot (one screen pixel)
    double outline_mm = 0.25;  // the line of an unfilled dot
    std::vector<PageStar> stars;
    std::optional<PageStar> variable;  // radius: the length of the X's arms
    std::vector<PageLabel> labels;
    int labelsLeftOut = 0;
    std::vector<PageText> table;  // the lettering list as a table (Comparisons)
    std::vector<PageText> footer;
    std::vector<PageLine> scaleBar;
    // N and E with their arrows, outside the middle of the frame's edges
    // they point to.
    std::vector<PageLine> compass;
    std::vector<PageText> compassLetters;
};

// Latin-1 bytes as UTF-8; control characters become '?'.
std::string utf8FromLatin1(std::string_view bytes);

// The text a star's label shows in a display mode, as the screen stamps it;
// empty for none.
std::string labelTextOf(const chart::ChartModel& c, int index, int displayMode);

// The chart ID its heading rows carry ("ID 4KQ7M2X"); nothing without one.
std::optional<std::string> chartIdOf(const chart::ChartModel& c);

// The photometry rows the page's table shows: the chart's photometry lines
// when their labels are the chart's lettering (the same labels, as often);
// none when the chart has none or has been lettered anew since.
std::vector<chart::PhotometryRow> photometryTableOf(const chart::ChartModel& c);

// Lays out the page for the chart in its current view.
ChartPage layOutChartPage(const chart::ChartModel& c, const PageView& view,
                          const PageSettings& settings, const PageFont& font);

}  // namespace skyplot
