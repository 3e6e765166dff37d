// The system's paper size, from libpaper (PAPERSIZE, PAPERCONF, /etc/papersize);
// the one module that uses libpaper.
#pragma once

#include <string>

#include "skyplot/page/chart_page.h"

namespace skyplot {

// The paper name the system gives, as libpaper finds it: PAPERSIZE when it is
// set, else the first word outside "#" comments of the file PAPERCONF names
// (by default /etc/papersize). Only a regular file is read, and only its first
// 64 KiB: a pipe or a device under the name gives no name instead of waiting
// or reading for ever. Empty when none is given.
std::string systemPaperName();

// The system's paper when libpaper names one of a sensible portrait size;
// otherwise (no name, an empty file, a name it does not know) A4.
PaperSize systemPaperSize();

}  // namespace skyplot
