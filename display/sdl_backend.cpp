#include "sdl_backend.h"

#include <stdexcept>

namespace display {

std::unique_ptr<Backend> makeSdlBackend(const std::string&) {
    throw std::runtime_error("window backend not built yet");
}

}  // namespace display
