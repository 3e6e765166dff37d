// The chart page drawn with cairo: the page font's measures and the page as
// a PDF document. The one module of the program that uses cairo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skyplot/page/chart_page.h"

namespace skyplot {

// DejaVu Sans through fontconfig, measured with cairo without hinting, so
// widths scale exactly with the font size.
std::unique_ptr<PageFont> makeCairoPageFont();

// Where the page goes on the sheet: scaled by `scale` about the sheet's top
// left corner, then moved right by offsetX_mm (the small print puts the page
// at half size on the upper half).
struct PagePlacement {
    double scale = 1.0;
    double offsetX_mm = 0.0;
};

// The page as a one-page PDF document of the page's paper size, its font
// embedded; empty when cairo reports a failure (the reason in `error`).
std::vector<std::uint8_t> pdfFromPage(const ChartPage& page, const std::string& title,
                                      PagePlacement placement, std::string& error);

}  // namespace skyplot
