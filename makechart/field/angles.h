// Angles as people write them: right ascension in hours or degrees, declination
// in degrees, sexagesimal or decimal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace makechart {

// Right ascension: sexagesimal hours ("00:24:01.9", "00 24 01.9", "00h24m01.9s")
// or decimal degrees ("6.00792"). Degrees in [0, 360), or nothing when the text
// is not such an angle.
std::optional<double> parseRightAscension(std::string_view text);
// Declination: sexagesimal ("+38:34:37", "-05 23 28", "38d34m37s") or decimal
// degrees. Degrees in [-90, 90], or nothing.
std::optional<double> parseDeclination(std::string_view text);

// "RA hh mm ss.s Dec +dd mm ss" for a position in degrees.
std::string formatCentre(double raDeg, double decDeg);
// A compact name for a position: "002402+3835".
std::string positionName(double raDeg, double decDeg);

}  // namespace makechart
