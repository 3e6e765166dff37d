// The browser backend (emscripten): the page's canvas, the document's keys, the
// browser's clock and WebAudio. This header keeps emscripten out of every other file.
#pragma once

#include <memory>
#include <string>

#include "backend.h"

namespace display {

// Draws into the canvas with the given element id. Pauses hand control back
// to the browser (emscripten's asynchronous mode), so a program's own loops
// run unchanged inside the page.
std::unique_ptr<Backend> makeWebBackend(const std::string& canvasId);

}  // namespace display
