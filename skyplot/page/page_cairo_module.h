// cairo loaded when a page is first made, not when skyplot starts: the
// picture's export, --version and the window do not load cairo, fontconfig
// and the X libraries they bring. The functions of page_cairo.h live in the
// module liblyran_page.so; page_cairo_module.cpp gives the program the same
// functions, which load the module on their first call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skyplot/page/page_cairo.h"

namespace skyplot {

inline constexpr const char* kPageModuleName = "liblyran_page.so";

extern "C" {
using MakePageFontEntry = PageFont* (*)();
using PdfFromPageEntry = void (*)(const ChartPage* page, const std::string* title,
                                  PagePlacement placement, std::string* error,
                                  std::vector<std::uint8_t>* pdf);
}

}  // namespace skyplot
