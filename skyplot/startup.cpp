#include "startup.h"

namespace skyplot {

int runSkyplot(SkyplotState& s) {
    s.screen.printText("skyplot", true);
    s.screen.waitKey();
    return 0;
}

}  // namespace skyplot
