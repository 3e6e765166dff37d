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
    {nullptr, 0, nullptr, 0},
};

// A number with at most one decimal ("2", "2.0", "0.5"), in tenths.
std::optional<int> tenths(std::string_view text, int low, int high) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) {
        const std::optional<int> whole = wholeNumber(text, low / 10, high / 10);
        return whole ? std::optional<int>(*whole * 10) : std::nullopt;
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

bool endsWithGif(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == ".gif";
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
    std::vector<std::string_view> exportOnly;  // export options given, for the check below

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
                exportOnly.push_back("--force");
                break;
            case kOptSystem: {
                ex.systemType = systemTypeFor(arg);
                if (!ex.systemType) {
                    return fail("--system " + quoted(arg) + ": not dwarf-nova, polar, ip1 or ip2");
                }
                exportOnly.push_back("--system");
                break;
            }
            case kOptMassRatio: {
                ex.massRatioTenths = tenths(arg, 5, 50);
                if (!ex.massRatioTenths) {
                    return fail("--mass-ratio " + quoted(arg) +
                                ": not a ratio from 0.5 to 5.0 in tenths");
                }
                exportOnly.push_back("--mass-ratio");
                break;
            }
            case kOptInclination: {
                ex.inclinationDeg = wholeNumber(arg, 0, 85);
                if (!ex.inclinationDeg || *ex.inclinationDeg % 5 != 0) {
                    return fail("--inclination " + quoted(arg) +
                                ": not a whole number of degrees from 0 to 85 in steps of 5");
                }
                exportOnly.push_back("--inclination");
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
            case kOptHelp:
                help = true;
                break;
            case kOptVersion:
                version = true;
                break;
            default:
                return fail(lyran::rejectedOption(c, argv));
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
        return fail(std::string(exporting ? "--export takes" : "the program takes") +
                    " no further arguments: " + quoted(argv[optind]));
    }
    if (exporting) {
        if (ex.output.empty()) {
            return fail("--export needs an output file: --export OUT.gif");
        }
        if (!endsWithGif(ex.output)) {
            return fail(ex.output + ": the output name must end in .gif");
        }
        line.action = CommandLine::Action::Export;
        return result;
    }
    if (!exportOnly.empty()) {
        return fail(std::string(exportOnly.front()) + " goes only with --export");
    }
    line.action = CommandLine::Action::Run;
    return result;
}

}  // namespace accretor
