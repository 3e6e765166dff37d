// The light curve written to a file: a table of the brightness by phase (CSV)
// or a plot of it for a slide (SVG).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli.h"
#include "light_curve_model.h"

namespace accretor {

// The settings as the keys leave them from the program's start values.
SystemSettings settingsFor(const LightCurveOptions& options);

// "phase,magnitude,white_dwarf,..." then one line a point.
std::string lightCurveCsv(const std::vector<LightCurvePoint>& curve);

// A plot of the curve's magnitudes by phase, brighter upwards, with a title
// naming the system.
std::string lightCurveSvg(const std::vector<LightCurvePoint>& curve, const SystemSettings& settings,
                          OutburstStart outburst);

// The system as a title names it: "dwarf nova, mass ratio 2.0, inclination 85°".
std::string systemTitle(const SystemSettings& settings);

// The whole of --light-curve: the file, or one line "accretor: ..." on err and
// no file. Returns the exit status (0, or 1 when the file cannot be written).
int runLightCurveExport(const LightCurveOptions& options, std::ostream& err);

}  // namespace accretor
