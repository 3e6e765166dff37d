// The system's paper size, from libpaper (PAPERSIZE, PAPERCONF, /etc/papersize);
// the one module that uses libpaper.
#pragma once

#include "skyplot/page/chart_page.h"

namespace skyplot {

// The system's paper when libpaper names one of a sensible portrait size;
// otherwise A4.
PaperSize systemPaperSize();

}  // namespace skyplot
