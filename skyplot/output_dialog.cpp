#include "output_dialog.h"

namespace skyplot {

void makeOutputTables(SkyplotState&) {}
void runOutputDialog(SkyplotState& s) { s.outputRequest = 0; }
void runOutput(SkyplotState& s) { s.outputRequest = 0; }

}  // namespace skyplot
