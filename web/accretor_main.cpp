// accretor in a web page: the demonstration starts as the page loads, its
// light curve drawn beside it by the page.
#include "accretor_light_curve.h"
#include "demo_screen.h"
#include "display/display.h"
#include "display/web_backend.h"

int main() {
    auto backend = display::makeWebBackend("screen");
    display::Display screen(*backend);
    accretor::AccretorState state;
    accretor::showLightCurveOf(state);
    accretor::runAccretor(screen, state);
    display::finishWebProgram();
    return 0;
}
