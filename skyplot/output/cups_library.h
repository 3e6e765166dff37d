// libcups loaded when a CUPS queue is first used, not when the program starts:
// an export or --version does not load it and the network, TLS and Kerberos
// libraries it brings. This file defines the libcups calls the program makes
// (as declared by <cups/cups.h>), each forwarding to the library's own; a
// program that makes a new call adds it to the list in cups_library.cpp.
#pragma once

namespace skyplot {

// Whether libcups could be loaded (it is loaded by this call at the latest).
// Without it every call fails as with a scheduler that cannot be reached.
bool cupsLibraryLoaded();

}  // namespace skyplot
