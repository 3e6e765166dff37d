#include "cli.h"

#include <getopt.h>

#include <charconv>
#include <system_error>
#include <vector>

#include "base/option_text.h"

namespace accretor {

namespace {

using lyran::quoted;
using lyran::wholeNumber;

constexpr std::string_view kHelp =
    "usage: accretor\n"
    "       accretor --export OUT.gif [OPTION]...\n"
    "       accretor --light-curve OUT.csv|OUT.svg [OPTION]...\n"
    "An animated schematic of a cataclysmic variable star: a red secondary filling\n"
    "its Roche lobe, the gas stream and the white dwarf with its accretion disc or\n"
    "magnetic field lines. It is run from the keyboard:\n"
    "  D, P, 1, 2     dwarf nova, synchronous polar, intermediate polars\n"
    "  Left, Right    mass ratio      Up, Down   inclination\n"
    "  O, I, Q        outburst outside-in, inside-out, quiesce\n"
    "  B              barycentre and further field lines\n"
    "  F, S           faster, slower  J, K       screen aspect\n"
    "  H              hold            E          exit\n"
    "\n"
    "Export: writes the frames the window shows at the given settings, from the\n"
    "start with no key pressed, as an animated 16-colour GIF of 640 x 480 pixels\n"
    "(the screen stretched to 4:3 as the window shows it) that plays in a loop,\n"
    "one frame every 5 hundredths of a second (the start speed, 11):\n"
    "  --export OUT.gif     the file to write; its name ends in .gif\n"
    "  --force              replace OUT.gif when it exists\n"
    "  --system KIND        dwarf-nova (D), polar (P), ip1 (1) or ip2 (2);\n"
    "                       default dwarf-nova\n"
    "  --mass-ratio Q       primary/secondary, 0.5 to 5.0 in tenths; default 2.0\n"
    "  --inclination DEG    0 to 85 in steps of 5; default 45\n"
    "  --frames N           1 to 2400 frames; default 72, one orbit\n"
    "  --outburst HOW       outside-in (O) or inside-out (I): start in outburst\n"
    "  --light-curve        the light curve as a strip under the picture\n"
    "  --no-keys            the picture alone, without the panel of title and keys\n"
    "\n"
    "Light curve: the system's brightness seen at its inclination over whole\n"
    "orbits, frame by frame as the animation runs (phase 0 is mid-eclipse, the\n"
    "secondary in front), as a table (.csv: phase, magnitude and the light of each\n"
    "source) or a plot (.svg). --system, --mass-ratio, --inclination, --outburst\n"
    "and --force as for the export, and:\n"
    "  --light-curve OUT    the file to write; its name ends in .csv or .svg\n"
    "  --orbits N           1 to 40 orbits from phase -0.5; default 1\n"
    "\n"
    "  --help               show this help and end\n"
    "  --version            show the version and end\n"
    "\n"
    "Exit status: 0 done, 1 a file that could not be written, 2 bad usage.\n";

enum OptionId {
    kOptExport = 1000,
    kOptForce,
    kOptSystem,
    kOptMassRatio,
    kOptInclination,
    kOptFrames,
    kOptHelp,
    kOptVersion,
    kOptOutburst,
    kOptLightCurve,
    kOptNoKeys,
    kOptOrbits,
};

const option kOptions[] = {
    {"export", required_argument, nullptr, kOptExport},
    {"force", no_argument, nullptr, kOptForce},
    {"system", required_argument, nullptr, kOptSystem},
    {"mass-ratio", required_argument, nullptr, kOptMassRatio},
    {"inclination", required_argument, nullptr, kOptInclination},
    {"frames", required_argument, nullptr, kOptFrames},
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {"outburst", required_argument, nullptr, kOptOutburst},
    {"light-curve", optional_argument, nullptr, kOptLightCurve},
    {"no-keys", no_argument, nullptr, kOptNoKeys},
    {"orbits", required_argument, nullptr, kOptOrbits},
    {nullptr, 0, nullptr, 0},
};

// A number with at most one decimal ("2", "2.0", "0.5"), in tenths.
std::optional<int> tenths(std::string_view text, int low, int high) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) {
        // The range is checked in tenths: "0" is below 0.5.
        const std::optional<int> whole = wholeNumber(text, 0, high / 10);
        if (!whole || *whole * 10 < low) {
            return std::nullopt;
        }
        return *whole * 10;
    }
    const std::string_view fraction = text.substr(point + 1);
    const std::string_view integer = text.substr(0, point);
    if (fraction.size() != 1 || fraction[0] < '0' || fraction[0] > '9' || integer.empty() ||
        integer.front() == '+' || integer.front() == '-') {
        return std::nullopt;
    }
    const std::optional<int> whole = wholeNumber(integer, 0, high / 10);
    if (!whole) {
        return std::nullopt;
    }
    const int value = *whole * 10 + (fraction[0] - '0');
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> systemTypeFor(std::string_view name) {
    struct Kind {
        std::string_view name{};
        int type = 0;
    };
    static constexpr Kind kKinds[] = {
        {"dwarf-nova", 0},
        {"polar", 4},
        {"ip1", 1},
        {"ip2", 3},
    };
    for (const Kind& kind : kKinds) {
        if (kind.name == name) {
            return kind.type;
        }
    }
    return std::nullopt;
}

bool endsWith(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) {
        return false;
    }
    std::string extension(name.substr(name.size() - ending.size()));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == ending;
}

bool endsWithGif(std::string_view name) {
    return endsWith(name, ".gif");
}

std::optional<OutburstStart> outburstFor(std::string_view name) {
    if (name == "outside-in") {
        return OutburstStart::OutsideIn;
    }
    if (name == "inside-out") {
        return OutburstStart::InsideOut;
    }
    return std::nullopt;
}

}  // namespace

std::string_view helpText() {
    return kHelp;
}

ParsedCommandLine parseCommandLine(int argc, char* const argv[]) {
    ParsedCommandLine result;
    CommandLine& line = result.line;
    ExportOptions& ex = line.exportOptions;
    auto fail = [&result](std::string message) {
        result.error = std::move(message) + " (try --help)";
        return result;
    };

    bool exporting = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> curveFile;  // --light-curve with a file
    bool curveStrip = false;               // --light-curve without one
    std::vector<std::string_view> shared;      // options of both, for the checks below
    std::vector<std::string_view> exportOnly;  // options of the export alone
    std::vector<std::string_view> curveOnly;   // options of the light curve alone

    // getopt_long keeps its position in globals; 0 starts a fresh scan.
    optind = 0;
    opterr = 0;
    while (true) {
        const int c = getopt_long(argc, argv, ":", kOptions, nullptr);
        if (c == -1) {
            break;
        }
        const std::string_view arg = optarg != nullptr ? std::string_view(optarg) : "";
        switch (c) {
            case kOptExport:
                exporting = true;
                ex.output = arg;
                break;
            case kOptForce:
                ex.force = true;
                shared.push_back("--force");
                break;
            case kOptSystem: {
                ex.systemType = systemTypeFor(arg);
                if (!ex.systemType) {
                    return fail("--system " + quoted(arg) + ": not dwarf-nova, polar, ip1 or ip2");
                }
                shared.push_back("--system");
                break;
            }
            case kOptMassRatio: {
                ex.massRatioTenths = tenths(arg, 5, 50);
                if (!ex.massRatioTenths) {
                    return fail("--mass-ratio " + quoted(arg) +
                                ": not a ratio from 0.5 to 5.0 in tenths");
                }
                shared.push_back("--mass-ratio");
                break;
            }
            case kOptInclination: {
                ex.inclinationDeg = wholeNumber(arg, 0, 85);
                if (!ex.inclinationDeg || *ex.inclinationDeg % 5 != 0) {
                    return fail("--inclination " + quoted(arg) +
                                ": not a whole number of degrees from 0 to 85 in steps of 5");
                }
                shared.push_back("--inclination");
                break;
            }
            case kOptFrames: {
                const std::optional<int> frames = wholeNumber(arg, 1, kMaxFrames);
                if (!frames) {
                    return fail("--frames " + quoted(arg) + ": not a whole number from 1 to " +
                                std::to_string(kMaxFrames));
                }
                ex.frames = *frames;
                exportOnly.push_back("--frames");
                break;
            }
            case kOptOutburst: {
                const std::optional<OutburstStart> how = outburstFor(arg);
                if (!how) {
                    return fail("--outburst " + quoted(arg) + ": not outside-in or inside-out");
                }
                ex.outburst = *how;
                shared.push_back("--outburst");
                break;
            }
            case kOptLightCurve:
                // The file may follow as the next word: --light-curve lc.csv.
                if (optarg != nullptr) {
                    curveFile = std::string(arg);
                } else if (optind < argc && argv[optind][0] != '-') {
                    curveFile = std::string(argv[optind]);
                    ++optind;
                } else {
                    curveStrip = true;
                }
                break;
            case kOptNoKeys:
                ex.noKeys = true;
                exportOnly.push_back("--no-keys");
                break;
            case kOptOrbits: {
                const std::optional<int> orbits = wholeNumber(arg, 1, kMaxOrbits);
                if (!orbits) {
                    return fail("--orbits " + quoted(arg) + ": not a whole number from 1 to " +
                                std::to_string(kMaxOrbits));
                }
                line.lightCurveOptions.orbits = *orbits;
                curveOnly.push_back("--orbits");
                break;
            }
            case kOptHelp:
                help = true;
                break;
            case kOptVersion:
                version = true;
                break;
            case ':':
                return fail("option " + quoted(argv[optind - 1]) + " needs a value");
            default: {
                if (optopt > 0 && optopt < 256) {
                    return fail("unknown option " +
                                quoted(std::string("-") + static_cast<char>(optopt)));
                }
                const std::string_view given = argv[optind - 1];
                if (optopt != 0) {
                    return fail("option " + quoted(given) + " takes no value");
                }
                return fail("unknown option " + quoted(given));
            }
        }
    }

    if (help) {
        line.action = CommandLine::Action::Help;
        return result;
    }
    if (version) {
        line.action = CommandLine::Action::Version;
        return result;
    }
    if (optind < argc) {
        const char* what = exporting ? "--export takes" : curveFile ? "--light-curve takes"
                                                                    : "the program takes";
        return fail(std::string(what) + " no further arguments: " + quoted(argv[optind]));
    }
    if (exporting) {
        if (curveFile) {
            return fail("--light-curve " + quoted(*curveFile) +
                        ": with --export the curve goes under the picture and takes no file");
        }
        if (!curveOnly.empty()) {
            return fail(std::string(curveOnly.front()) + " goes only with --light-curve OUT");
        }
        if (ex.output.empty()) {
            return fail("--export needs an output file: --export OUT.gif");
        }
        if (!endsWithGif(ex.output)) {
            return fail(ex.output + ": the output name must end in .gif");
        }
        ex.lightCurve = curveStrip;
        line.action = CommandLine::Action::Export;
        return result;
    }
    if (curveFile) {
        if (!exportOnly.empty()) {
            return fail(std::string(exportOnly.front()) + " goes only with --export");
        }
        if (curveFile->empty()) {
            return fail("--light-curve needs an output file: --light-curve OUT.csv or OUT.svg");
        }
        if (!endsWith(*curveFile, ".csv") && !endsWith(*curveFile, ".svg")) {
            return fail(*curveFile + ": the light curve's name must end in .csv or .svg");
        }
        LightCurveOptions& lc = line.lightCurveOptions;
        lc.output = *curveFile;
        lc.systemType = ex.systemType;
        lc.massRatioTenths = ex.massRatioTenths;
        lc.inclinationDeg = ex.inclinationDeg;
        lc.outburst = ex.outburst;
        lc.force = ex.force;
        line.action = CommandLine::Action::LightCurve;
        return result;
    }
    if (curveStrip) {
        return fail("--light-curve needs an output file (--light-curve OUT.csv or OUT.svg) "
                    "or goes with --export");
    }
    if (!exportOnly.empty()) {
        return fail(std::string(exportOnly.front()) + " goes only with --export");
    }
    if (!curveOnly.empty()) {
        return fail(std::string(curveOnly.front()) + " goes only with --light-curve OUT");
    }
    if (!shared.empty()) {
        return fail(std::string(shared.front()) + " goes only with --export or --light-curve");
    }
    line.action = CommandLine::Action::Run;
    return result;
}

}  // namespace accretor
