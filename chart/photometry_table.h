// The comparison stars' photometry that makechart writes into a chart and the
// page prints as its table. The lines stand after the star list, where the
// chart reader ignores them:
//
//   photometry A|21 42 12.34|+43 31 05.6|9.85|0.45|APASS|
//   photometry 102|21 43 01.02|+43 40 11.0|10.21||Tycho-2|micro-variable
//
// After "photometry " come seven fields separated by '|': the label as the
// chart shows it, RA (h m s) and Dec (d m s) at J2000, V and B-V in
// magnitudes with two decimals (B-V empty when unknown), the catalogue that
// gave the magnitude, and a note ("micro-variable" for a star that varies by
// less than 0.1 mag, else empty). The chart's identity is the token after
// "ID " on its heading rows (row 2 of makechart's charts).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chart {

struct PhotometryRow {
    std::string label;
    double raDeg = 0.0;   // J2000
    double decDeg = 0.0;  // J2000
    double v = 0.0;
    std::optional<double> bv;
    std::string source;  // the catalogue of the magnitude
    bool microVariable = false;
};

// The note written for a micro-variable.
inline constexpr std::string_view kMicroVariableNote = "micro-variable";

// One chart line for the row (without a line end). A '|' or a control byte in
// the label or the source is written as '?', so a line always reads back as
// seven fields.
std::string formatPhotometryLine(const PhotometryRow& row);

// The row of a line written by formatPhotometryLine; nothing for any other
// line (also a "photometry" line whose fields do not read).
std::optional<PhotometryRow> parsePhotometryLine(std::string_view line);

// The RA as "hh mm ss.ss" and the Dec as "+dd mm ss.s", rounded so that 60
// never shows in a field.
std::string formatRaHms(double raDeg);
std::string formatDecDms(double decDeg);

// The chart ID on a heading line ("... ID 4KQ7M2X ..."): the token of
// capital letters and digits after "ID "; nothing when the line has none.
std::optional<std::string> findChartId(std::string_view headingLine);

}  // namespace chart
