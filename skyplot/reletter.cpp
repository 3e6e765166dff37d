#include "reletter.h"

namespace skyplot {

void runReletterEditor(SkyplotState& s) { s.displayMode = 2; }
void runLetteringSave(SkyplotState&) {}

}  // namespace skyplot
