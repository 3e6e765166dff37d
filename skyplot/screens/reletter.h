// The re-lettering editor and the lettering save dialog.
#pragma once

#include "skyplot/state.h"

namespace skyplot {

void runReletterEditor(SkyplotState& s);
void runLetteringSave(SkyplotState& s);

}  // namespace skyplot
