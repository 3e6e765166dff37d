// Writing a whole output file in one step: through a temporary file in the same
// folder, renamed into place, so no half-written file is ever seen under the
// name and a failure leaves nothing behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace lyran {

// Writes bytes as `file`. An existing file is replaced only when `replace` is
// set; otherwise it stays untouched and the call fails. Returns an error
// message, empty on success.
std::string writeWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                           bool replace);

}  // namespace lyran
