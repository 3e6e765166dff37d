// libcups loaded when a CUPS queue is first used, not when the program starts:
// an export or --version does not load it and the network, TLS and Kerberos
// libraries it brings. This file defines the libcups calls the program makes
// (as declared by <cups/cups.h>), each forwarding to the library's own; a
// program that makes a new call adds it to the list in cups_library.cpp.
#pragma once

#include <string>

namespace skyplot {

// Whether libcups could be loaded (it is loaded by this call at the latest).
// Without it every call fails as with a scheduler that cannot be reached.
bool cupsLibraryLoaded();

// Why libcups cannot be used, in one line: not installed, damaged (checked
// before it is mapped, so a library cut short is no bus error), or without
// one of the calls the program makes. Empty when it can be used.
std::string cupsLibraryProblem();

}  // namespace skyplot
