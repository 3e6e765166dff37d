// The chart on the screen as a page document (PDF or SVG): the page laid out
// from the state's chart, view and display mode, then written by cairo or as
// SVG text. Used by the batch export, the command-line print and printing
// through a queue that takes PDF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skyplot/page/chart_page.h"
#include "skyplot/page/page_cairo.h"
#include "skyplot/state.h"

namespace skyplot {

// The date a page is made, "YYYY-MM-DD" in UTC: today, or the day of
// SOURCE_DATE_EPOCH when that is set (for pages that must come out the same).
std::string pageDateToday();

// The page of the chart in the state's view, on the given paper.
ChartPage chartPageOf(const SkyplotState& s, const PaperSize& paper);

// The page's title: the chart's first heading row, in UTF-8.
std::string pageTitleOf(const SkyplotState& s);

// The PDF document of the chart page; empty on failure, with the reason.
std::vector<std::uint8_t> chartPdf(const SkyplotState& s, const PaperSize& paper,
                                   PagePlacement placement, std::string& error);

std::string chartSvg(const SkyplotState& s, const PaperSize& paper);

}  // namespace skyplot
