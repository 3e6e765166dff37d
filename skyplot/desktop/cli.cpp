#include "skyplot/desktop/cli.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "base/option_text.h"

namespace skyplot {

namespace {

using lyran::quoted;
using lyran::wholeNumber;

constexpr std::string_view kHelp =
    "usage: skyplot [FOLDER]\n"
    "       skyplot --user-folder\n"
    "       skyplot --export CHART [OPTION]... -o OUT\n"
    "       skyplot --print CHART [OPTION]...\n"
    "Variable-star chart plotter. Without FOLDER it works in the current folder;\n"
    "with FOLDER it works there, as if started in it: the picker lists the chart\n"
    "files (*.CHT) found there, and lettering and BMP files are written there.\n"
    "Pick a chart with the arrow keys, PgUp, PgDn, Home and End, show it with TAB,\n"
    "and end the program with ESC.\n"
    "\n"
    "  --user-folder      work in your chart folder: ~/Charts, or chart-folder in\n"
    "                     the configuration file; when it does not exist it is\n"
    "                     made and the sample charts are copied into it\n"
    "  --help             show this help and end\n"
    "  --version          show the version and end\n"
    "\n"
    "Batch export: writes the picture the chart screen shows, without the panel\n"
    "and without a window, as a 16-colour BMP file (OUT.bmp: the bytes P then B\n"
    "writes), an 8-bit paletted PNG (OUT.png), or a printable page of vectors\n"
    "(OUT.pdf, OUT.svg). Each option does what its key does:\n"
    "  --export CHART     the chart file to draw\n"
    "  -o, --output OUT   the file to write; its name ends in .bmp, .png, .pdf or .svg\n"
    "  --force            replace OUT when it exists\n"
    "  --mode MODE        labels: none (N), mags (M), legends (L), both (B) or\n"
    "                     comparisons (C); default: as the chart loads\n"
    "  --flip             flip north/south (F)\n"
    "  --no-dot-fill      dots as outlines (D)\n"
    "  --mag-limit TENTHS faintest magnitude drawn, in tenths, as the Q dialog\n"
    "                     sets it (from 50 above the brightest to the faintest)\n"
    "  --zoom STEPS       Z pressed STEPS times, or X when STEPS is negative\n"
    "  --pan RIGHT,DOWN   Right (Left when negative) pressed RIGHT times, then\n"
    "                     Down (Up when negative) DOWN times; after --flip too\n"
    "                     each step moves the picture the way the arrow points\n"
    "  --paper a4|letter  the sheet of a PDF or SVG page or a print; default: the\n"
    "                     system's paper size (libpaper), else A4\n"
    "\n"
    "  --print CHART      prints the chart, with the options above, through the\n"
    "                     configured printer: the large print's ESC/P stream to\n"
    "                     a raw queue or the printer device, the PDF page to a\n"
    "                     queue with a driver\n"
    "\n"
    "Printing goes to the CUPS queue named by LYRAN_PRINTER or by printer in the\n"
    "configuration file ($XDG_CONFIG_HOME/lyran/skyplot.conf, by default\n"
    "~/.config/lyran/skyplot.conf): as one raw ESC/P job when the queue is raw,\n"
    "as one PDF page when it has a driver (printer-format = escp|pdf in the\n"
    "configuration decides instead); without a queue to the printer device\n"
    "/dev/lp0 or /dev/usb/lp0.\n"
    "\n"
    "Exit status: 0 done, 1 bad data or a file that could not be read or written,\n"
    "2 bad usage.\n";

enum OptionId {
    kOptExport = 1000,
    kOptForce,
    kOptMode,
    kOptFlip,
    kOptNoDotFill,
    kOptMagLimit,
    kOptZoom,
    kOptPan,
    kOptUserFolder,
    kOptHelp,
    kOptVersion,
    kOptPaper,
    kOptPrint,
};

const option kOptions[] = {
    {"export", required_argument, nullptr, kOptExport},
    {"output", required_argument, nullptr, 'o'},
    {"force", no_argument, nullptr, kOptForce},
    {"mode", required_argument, nullptr, kOptMode},
    {"flip", no_argument, nullptr, kOptFlip},
    {"no-dot-fill", no_argument, nullptr, kOptNoDotFill},
    {"mag-limit", required_argument, nullptr, kOptMagLimit},
    {"zoom", required_argument, nullptr, kOptZoom},
    {"pan", required_argument, nullptr, kOptPan},
    {"user-folder", no_argument, nullptr, kOptUserFolder},
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {"paper", required_argument, nullptr, kOptPaper},
    {"print", required_argument, nullptr, kOptPrint},
    {nullptr, 0, nullptr, 0},
};

std::optional<char> modeKeyFor(std::string_view name) {
    struct Mode {
        std::string_view name{};
        char key = 0;
    };
    static constexpr Mode kModes[] = {
        {"none", 'N'}, {"mags", 'M'}, {"legends", 'L'}, {"both", 'B'}, {"comparisons", 'C'},
    };
    for (const Mode& m : kModes) {
        if (m.name == name) {
            return m.key;
        }
    }
    return std::nullopt;
}

// What the scan of the options saw, for the checks that need all of them.
struct OptionsSeen {
    bool exporting = false;
    bool printing = false;
    bool help = false;
    bool version = false;
    bool haveOutput = false;
    std::vector<std::string_view> exportOnly;  // export options given, in order
};

std::string readMode(std::string_view arg, ExportOptions& ex) {
    const std::optional<char> key = modeKeyFor(arg);
    if (!key) {
        return "--mode " + quoted(arg) + ": not none, mags, legends, both or comparisons";
    }
    ex.modeKey = key;
    return {};
}

std::string readMagLimit(std::string_view arg, ExportOptions& ex) {
    const std::optional<int> tenths = wholeNumber(arg, 0, 32767);
    if (!tenths) {
        return "--mag-limit " + quoted(arg) + ": not a whole number of tenths from 0 to 32767";
    }
    ex.magLimit = tenths;
    return {};
}

std::string readZoom(std::string_view arg, ExportOptions& ex) {
    const std::optional<int> steps = wholeNumber(arg, -kMaxSteps, kMaxSteps);
    if (!steps) {
        return "--zoom " + quoted(arg) + ": not a whole number of steps from -" +
               std::to_string(kMaxSteps) + " to " + std::to_string(kMaxSteps);
    }
    ex.zoomSteps = *steps;
    return {};
}

std::string readPaper(std::string_view arg, ExportOptions& ex) {
    ex.paper = paperNamed(arg);
    if (!ex.paper) {
        return "--paper " + quoted(arg) + ": not a4 or letter";
    }
    return {};
}

std::string readPan(std::string_view arg, ExportOptions& ex) {
    const std::size_t comma = arg.find(',');
    const std::optional<int> right = comma == std::string_view::npos
                                         ? std::nullopt
                                         : wholeNumber(arg.substr(0, comma), -kMaxSteps, kMaxSteps);
    const std::optional<int> down = comma == std::string_view::npos
                                        ? std::nullopt
                                        : wholeNumber(arg.substr(comma + 1), -kMaxSteps, kMaxSteps);
    if (!right || !down) {
        return "--pan " + quoted(arg) + ": not RIGHT,DOWN, two whole numbers of steps from -" +
               std::to_string(kMaxSteps) + " to " + std::to_string(kMaxSteps);
    }
    ex.panRight = *right;
    ex.panDown = *down;
    return {};
}

// Takes one option that getopt_long returned; the error message, or empty.
std::string takeOption(int c, std::string_view arg, char* const argv[], CommandLine& line,
                       OptionsSeen& seen) {
    ExportOptions& ex = line.exportOptions;
    switch (c) {
        case kOptExport:
            seen.exporting = true;
            ex.chart = arg;
            return {};
        case kOptPrint:
            seen.printing = true;
            ex.chart = arg;
            return {};
        case kOptPaper:
            seen.exportOnly.push_back("--paper");
            return readPaper(arg, ex);
        case 'o':
            seen.haveOutput = true;
            ex.output = arg;
            seen.exportOnly.push_back("--output");
            return {};
        case kOptForce:
            ex.force = true;
            seen.exportOnly.push_back("--force");
            return {};
        case kOptMode:
            seen.exportOnly.push_back("--mode");
            return readMode(arg, ex);
        case kOptFlip:
            ex.flip = true;
            seen.exportOnly.push_back("--flip");
            return {};
        case kOptNoDotFill:
            ex.dotFillOff = true;
            seen.exportOnly.push_back("--no-dot-fill");
            return {};
        case kOptMagLimit:
            seen.exportOnly.push_back("--mag-limit");
            return readMagLimit(arg, ex);
        case kOptZoom:
            seen.exportOnly.push_back("--zoom");
            return readZoom(arg, ex);
        case kOptPan:
            seen.exportOnly.push_back("--pan");
            return readPan(arg, ex);
        case kOptUserFolder:
            line.userFolder = true;
            return {};
        case kOptHelp:
            seen.help = true;
            return {};
        case kOptVersion:
            seen.version = true;
            return {};
        default:
            return lyran::rejectedOption(c, argv);
    }
}

// Scans the options with getopt_long; the first error message, or empty.
std::string scanOptions(int argc, char* const argv[], CommandLine& line, OptionsSeen& seen) {
    // getopt_long keeps its position in globals; 0 starts a fresh scan.
    optind = 0;
    opterr = 0;
    while (true) {
        const int c = getopt_long(argc, argv, ":o:", kOptions, nullptr);
        if (c == -1) {
            return {};
        }
        const std::string_view arg = optarg != nullptr ? std::string_view(optarg) : "";
        std::string error = takeOption(c, arg, argv, line, seen);
        if (!error.empty()) {
            return error;
        }
    }
}

// A batch export needs a chart and an output file, and works in no folder.
std::string checkExport(const CommandLine& line, const OptionsSeen& seen,
                        const std::vector<std::string_view>& operands) {
    const ExportOptions& ex = line.exportOptions;
    if (line.userFolder) {
        return "--export and --user-folder do not go together";
    }
    if (!operands.empty()) {
        return "--export takes no FOLDER: " + quoted(operands.front());
    }
    if (!seen.haveOutput || ex.output.empty()) {
        return "--export needs an output file: -o OUT.bmp, OUT.png, OUT.pdf or OUT.svg";
    }
    if (ex.chart.empty()) {
        return "--export needs a chart file";
    }
    return {};
}

// A print from the command line needs a chart, and writes no file.
std::string checkPrint(const CommandLine& line, const OptionsSeen& seen,
                       const std::vector<std::string_view>& operands) {
    if (seen.exporting) {
        return "--print and --export do not go together";
    }
    if (line.userFolder) {
        return "--print and --user-folder do not go together";
    }
    if (!operands.empty()) {
        return "--print takes no FOLDER: " + quoted(operands.front());
    }
    for (const std::string_view option : {"--output", "--force"}) {
        if (std::find(seen.exportOnly.begin(), seen.exportOnly.end(), option) !=
            seen.exportOnly.end()) {
            return std::string(option) + " goes only with --export";
        }
    }
    if (line.exportOptions.chart.empty()) {
        return "--print needs a chart file";
    }
    return {};
}

// The window: at most one FOLDER, and not beside --user-folder; no export
// option.
std::string checkRun(CommandLine& line, const OptionsSeen& seen,
                     const std::vector<std::string_view>& operands) {
    if (!seen.exportOnly.empty()) {
        return std::string(seen.exportOnly.front()) + " goes only with --export";
    }
    if (operands.size() > 1) {
        return "one FOLDER at most: " + quoted(operands[1]);
    }
    if (!operands.empty()) {
        if (line.userFolder) {
            return "--user-folder and a FOLDER do not go together";
        }
        if (operands.front().empty()) {
            return "an empty FOLDER name";
        }
        line.folder = operands.front();
    }
    return {};
}

}  // namespace

std::string_view helpText() {
    return kHelp;
}

// The options are scanned first; then --help and --version win over
// everything else, and the rest is checked as an export or as the window.
ParsedCommandLine parseCommandLine(int argc, char* const argv[]) {
    ParsedCommandLine result;
    CommandLine& line = result.line;
    OptionsSeen seen;
    std::string error = scanOptions(argc, argv, line, seen);
    std::vector<std::string_view> operands;
    for (int i = optind; error.empty() && i < argc; ++i) {
        operands.emplace_back(argv[i]);
    }
    if (error.empty()) {
        if (seen.help) {
            line.action = CommandLine::Action::Help;
        } else if (seen.version) {
            line.action = CommandLine::Action::Version;
        } else if (seen.printing) {
            error = checkPrint(line, seen, operands);
            line.action = CommandLine::Action::Print;
        } else if (seen.exporting) {
            error = checkExport(line, seen, operands);
            line.action = CommandLine::Action::Export;
        } else {
            error = checkRun(line, seen, operands);
        }
    }
    if (!error.empty()) {
        line.action = CommandLine::Action::Run;
        result.error = error + " (try --help)";
    }
    return result;
}

}  // namespace skyplot
