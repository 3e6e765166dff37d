// A variable's range as observers write it: "3.0-6.0V", "5.8-15.2V",
// "10.92(0.67)V" for an amplitude; a catalogue's magnitude written with a
// bare point ("3.", the GCVS's way of giving whole magnitudes) gets its zero.
#pragma once

#include <string>
#include <string_view>

namespace makechart {

// A catalogue's magnitude text with a bare point completed ("3." gives
// "3.0"); any other text unchanged, flags such as "<" kept.
std::string observerMagnitude(std::string_view magnitude);

// The range from the catalogue's fields: the maximum, the minimum (or the
// amplitude when amplitude is set; empty when none) and the photometric
// system ("V", "p", "Hp"). Empty when the maximum is.
std::string observerRange(std::string_view maximum, std::string_view minimum, bool amplitude,
                          std::string_view system);

}  // namespace makechart
