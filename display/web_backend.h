// The browser backend (emscripten): the page's canvas, the document's keys, the
// browser's clock and WebAudio. This header keeps emscripten out of every other file.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backend.h"

namespace display {

// Draws into the canvas with the given element id. Pauses hand control back
// to the browser (emscripten's asynchronous mode), so a program's own loops
// run unchanged inside the page.
// beforeWait, when given, runs each time the program starts waiting for a
// key, before the page hears of the wait (Module.lyranIdle).
std::unique_ptr<Backend> makeWebBackend(const std::string& canvasId,
                                        std::function<void()> beforeWait = {});

// Marks the place where the program waits for its next key, for the page
// (Module.lyran.waitsAt); the mark is cleared as soon as a key is taken.
void markWebWait(const char* place);

// Hands control to the browser once more at the end of main, so that the page
// hears that the program has ended (Module.onExit) whatever its last pause was.
void finishWebProgram();

}  // namespace display
