// Opens a window, draws a known picture in chart mode and prints the key code of
// every keystroke on its own line until 'q' arrives. The real-window test reads
// the codes and checks the picture's pixels in a screenshot. Every keystroke also
// rings the bell, which must never fail, with or without a sound device.
#include <cstdio>
#include <exception>

#include "display/display.h"
#include "display/sdl_backend.h"

namespace {

// An "F" (no symmetry, three colours), a filled ring and a line of text.
void drawPicture(display::Display& screen) {
    using display::LineKind;
    screen.drawLine(100, 100, 109, 179, 12, LineKind::FilledBox);  // stem
    screen.drawLine(110, 100, 169, 109, 10, LineKind::FilledBox);  // top arm
    screen.drawLine(110, 135, 149, 144, 9, LineKind::FilledBox);   // middle arm
    screen.drawLine(300, 100, 379, 159, 14, LineKind::Box);
    screen.drawCircle(480, 300, 40, 11);
    screen.floodFill(480, 300, 13, 11);
    screen.setTextColor(15);
    screen.moveCursor(2, 3);
    screen.printText("window probe");
}

}  // namespace

int main() {
    try {
        auto backend = display::makeSdlBackend("window_probe");
        display::Display screen(*backend);
        screen.setScreenMode(display::ScreenMode::Chart);
        screen.setTextRows(30);
        drawPicture(screen);
        std::printf("ready\n");
        std::fflush(stdout);
        while (true) {
            const std::int16_t code = display::keyCode(screen.awaitKey());
            std::printf("%d\n", code);
            std::fflush(stdout);
            screen.beep();
            if (code == 'q') {
                return 0;
            }
        }
    } catch (const display::QuitRequested&) {
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window_probe: %s\n", error.what());
        return 1;
    }
}
