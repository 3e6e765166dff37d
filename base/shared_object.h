// Checking a shared object before it is mapped: a module or library cut short
// (a damaged install, a full disk during an update) would be mapped past its
// end, and the first use of a missing page stops the program with a bus error.
#pragma once

#include <filesystem>
#include <string>

namespace lyran {

// Why the file cannot be loaded as a shared object of this program, in a few
// words ("cut short: 5000 of 31416 bytes", "not an ELF file"), or empty when
// it is a regular file with an ELF header of this machine's kind whose program
// headers and loadable segments all lie within it.
std::string sharedObjectProblem(const std::filesystem::path& file);

}  // namespace lyran
