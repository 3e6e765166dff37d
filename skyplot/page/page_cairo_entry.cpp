// The page module's entry points (see page_cairo_module.h): the cairo page
// font and the PDF page, built into liblyran_page.so with cairo.
#include "skyplot/page/page_cairo.h"
#include "skyplot/page/page_cairo_module.h"

extern "C" __attribute__((visibility("default"))) skyplot::PageFont* lyranMakePageFont() {
    return skyplot::makeCairoPageFont().release();
}

extern "C" __attribute__((visibility("default"))) void lyranPdfFromPage(
    const skyplot::ChartPage* page, const std::string* title, skyplot::PagePlacement placement,
    std::string* error, std::vector<std::uint8_t>* pdf) {
    *pdf = skyplot::pdfFromPage(*page, *title, placement, *error);
}
