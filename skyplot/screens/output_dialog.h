// The Plot command: choosing BMP or print, and running the chosen output.
#pragma once

#include <string>

#include "skyplot/state.h"

namespace skyplot {

// Fills the BMP colour map and the print mask tables (once, at start-up).
void makeOutputTables(SkyplotState& s);

// The BMP file name for a chart file: its last three characters become "BMP".
std::string bmpNameFor(const std::string& chartFileName);

// Asks where the chart goes and sets outputRequest (0 none, 1 large print,
// 2 small print, 3 BMP file, with bmpFileName). On overwrite it deletes the
// existing BMP file at once.
void runOutputDialog(SkyplotState& s);

// Sends the picture on the screen to the requested output and reports a
// failure; leaves outputRequest at 0.
void runOutput(SkyplotState& s);

}  // namespace skyplot
