// accretor's command line: options parsed into a plain struct that main hands on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "light_curve_model.h"

namespace accretor {

// An animation written to a file: the frames the window shows at these
// settings, from the program's start with no key pressed.
struct ExportOptions {
    std::string output;
    // Each setting unset keeps the program's start value.
    std::optional<int> systemType;       // 0, 1, 3 or 4, as the D, 1, 2 and P keys set it
    std::optional<int> massRatioTenths;  // 5 to 50
    std::optional<int> inclinationDeg;   // 0 to 85 in steps of 5
    int frames = 72;                     // one orbit at 5 degrees a frame
    bool force = false;                  // replace an existing output file
    // An outburst started before the first frame, as the O and I keys start one.
    OutburstStart outburst = OutburstStart::None;
    bool lightCurve = false;  // the light curve as a strip under the picture
    bool noKeys = false;      // the picture alone, without the panel of title and keys
};

// The light curve written to a file, as a table (.csv) or a plot (.svg).
struct LightCurveOptions {
    std::string output;
    std::optional<int> systemType;
    std::optional<int> massRatioTenths;
    std::optional<int> inclinationDeg;
    int orbits = 1;
    OutburstStart outburst = OutburstStart::None;
    bool force = false;
};

// The most orbits a light curve covers.
constexpr int kMaxOrbits = 40;

struct CommandLine {
    enum class Action { Run, Help, Version, Export, LightCurve };
    Action action = Action::Run;
    ExportOptions exportOptions;
    LightCurveOptions lightCurveOptions;
};

// A parsed command line, or the reason it is not one (bad usage: status 2).
struct ParsedCommandLine {
    CommandLine line;
    std::string error;
};

// The most frames an export writes: two minutes of animation at the default
// speed, and a bound on the work and the file's size.
constexpr int kMaxFrames = 2400;

ParsedCommandLine parseCommandLine(int argc, char* const argv[]);

// The text of --help.
std::string_view helpText();

}  // namespace accretor
