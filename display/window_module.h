// The window backend as a module loaded at run time: programs that never open
// a window (an export, --version, --help) do not load SDL2 and the sound,
// display and input libraries it brings with it.
#pragma once

#include <memory>
#include <string>

#include "backend.h"

namespace display {

// The module's one entry point, a C symbol so the loader can look it up. The
// backend it returns is owned by the caller; a window that cannot be opened
// is reported by a std::runtime_error.
extern "C" {
using OpenWindowEntry = Backend* (*)(const char* title);
}
inline constexpr const char* kWindowModuleName = "liblyran_window.so";
inline constexpr const char* kWindowModuleEntry = "lyranOpenWindow";

// Loads a module of the programs by its file name from their module folder,
// found from the running executable's real folder (the installed folder when
// that cannot be known, never one relative to the current folder); null, with
// the reason in error, when it is missing, damaged (checked before it is
// mapped) or cannot be loaded. A module stays loaded until the process ends.
void* openProgramModule(const std::string& fileName, std::string& error);

// Loads the window module (found from the running executable's folder) and
// opens a resizable window titled with the program's name. Throws
// std::runtime_error when the module cannot be loaded or no window opened.
std::unique_ptr<Backend> openWindowBackend(const std::string& title);

}  // namespace display
