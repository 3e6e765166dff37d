// The chart picker: the scrolling list of chart files, its keys, and loading
// the chosen chart into the chart screen.
#pragma once

#include <cstdint>

#include "skyplot/state.h"

namespace skyplot {

// The list shows the selected chart on this text row, with up to five entries
// above and five below it in the window of rows 4 to 15.
constexpr int kPickerTopRow = 4;
constexpr int kPickerSelectedRow = 9;
constexpr int kPickerLastListRow = 14;
constexpr int kPickerBottomRow = 15;

enum class PickerAction { Stay, Load, End };

// Text mode, the title, the count line and the text window of the list.
void buildPickerScreen(SkyplotState& s);
// Clears the list window and prints the entries around selectedChart.
void drawPickerList(SkyplotState& s);
// Acts on one key code of the picker: moves selectedChart or says what to do.
PickerAction applyPickerKey(SkyplotState& s, std::int16_t keyCode);
// TAB: loads the selected chart and, when it has stars, runs the chart screen;
// otherwise reports that no star lines could be read.
void loadSelectedChart(SkyplotState& s);
// The picker until ESC; builds its screen again after every load.
void runPicker(SkyplotState& s);

}  // namespace skyplot
