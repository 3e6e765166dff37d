// The window backend for users (SDL2). This header keeps SDL out of every other file.
#pragma once

#include <memory>
#include <string>

#include "backend.h"

namespace display {

// Opens a resizable window titled with the program's name. Throws
// std::runtime_error when no window can be opened.
std::unique_ptr<Backend> makeSdlBackend(const std::string& title);

}  // namespace display
