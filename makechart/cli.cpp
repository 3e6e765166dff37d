#include "makechart/cli.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "makechart/field/angles.h"

namespace makechart {

const char* const kHelpText =
    "usage: makechart [options] NAME\n"
    "       makechart [options] --ra RA --dec DEC\n"
    "       makechart [options] --list FILE\n"
    "Writes a chart file for skyplot around a star (NAME: \"R And\", \"chi Cygni\",\n"
    "\"o Cet\", \"V0645 Cen\", \"Mira\", \"HIP 8102\", \"HD 8890\", \"SAO 308\") or a\n"
    "J2000 position.\n"
    "\n"
    "  --ra RA, --dec DEC   J2000 position: 00:24:01.9 +38:34:37, or degrees\n"
    "  --title TEXT         heading and file name for a position\n"
    "  --field ARCMIN       side of the square field (default 120, or 30 when the\n"
    "                       catalogue reaches magnitude 13.5; with deep catalogues\n"
    "                       it follows the limit: 60 to 12, 30 to 14, 15 beyond)\n"
    "  --limit MAG          faintest magnitude (default: the faintest the source has;\n"
    "                       with deep catalogues one below the variable's minimum)\n"
    "  --epoch 2000|1950    chart epoch (default 2000)\n"
    "  --mirror             east and west reversed, as a star diagonal shows them\n"
    "  --comparisons N      at most N comparison stars in the lettering (default 12;\n"
    "                       0 for none)\n"
    "  --labels magnitudes|letters\n"
    "                       comparison labels: magnitudes in tenths (\"89\", the\n"
    "                       default) or A, B, C...\n"
    "  --sequence-out FILE  the comparison stars' table as CSV (label, RA, Dec,\n"
    "                       V, B-V, source, note; the chart ID on each row)\n"
    "  --table FILE         stars from a CSV or TSV table instead of the catalogue\n"
    "  --ra-column C, --dec-column C, --mag-column C, --id-column C\n"
    "                       the table's columns, by header name or number\n"
    "  --variables FILE     a GCVS or VSX catalogue file (gcvs5.txt, gcvs_cat.dat,\n"
    "                       vsx.dat; repeatable; default: those in\n"
    "                       ~/.local/share/lyran and /usr/share/lyran/catalogues)\n"
    "  --catalogue DIR      a deep catalogue folder: UCAC4 (u4b/, u4i/), Tycho-2\n"
    "                       (tyc2.dat) or CSV/TSV tables; repeatable (default: those\n"
    "                       in ~/.local/share/lyran/catalogues)\n"
    "  --list FILE          a chart for each line of FILE: a name, or RA DEC TITLE\n"
    "  --stars DIR          the star catalogue folder\n"
    "                       (default /usr/share/stellarium/stars/default)\n"
    "  --user-stars DIR     further star files (default ~/.stellarium/stars/default)\n"
    "  -o, --output FILE    the chart file (default NAME.CHT, e.g. R_AND.CHT)\n"
    "  --force              replace an existing chart file\n"
    "  --help, --version\n";

namespace {

enum OptionId {
    kRa = 1000,
    kDec,
    kTitle,
    kField,
    kLimit,
    kEpoch,
    kTable,
    kRaColumn,
    kDecColumn,
    kMagColumn,
    kIdColumn,
    kStars,
    kUserStars,
    kForce,
    kVariables,
    kList,
    kHelp,
    kVersion,
    kMirror,
    kComparisons,
    kLabels,
    kSequenceOut,
    kCatalogue,
};

double number(const char* text, const char* what) {
    const std::string_view t(text);
    double value = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(value)) {
        throw UsageError(std::string(what) + " is not a number: " + text);
    }
    return value;
}

}  // namespace

Options parseCommandLine(int argc, char** argv) {
    static const option kLong[] = {
        {"ra", required_argument, nullptr, kRa},
        {"dec", required_argument, nullptr, kDec},
        {"title", required_argument, nullptr, kTitle},
        {"field", required_argument, nullptr, kField},
        {"limit", required_argument, nullptr, kLimit},
        {"epoch", required_argument, nullptr, kEpoch},
        {"table", required_argument, nullptr, kTable},
        {"ra-column", required_argument, nullptr, kRaColumn},
        {"dec-column", required_argument, nullptr, kDecColumn},
        {"mag-column", required_argument, nullptr, kMagColumn},
        {"id-column", required_argument, nullptr, kIdColumn},
        {"stars", required_argument, nullptr, kStars},
        {"user-stars", required_argument, nullptr, kUserStars},
        {"output", required_argument, nullptr, 'o'},
        {"force", no_argument, nullptr, kForce},
        {"variables", required_argument, nullptr, kVariables},
        {"list", required_argument, nullptr, kList},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {"mirror", no_argument, nullptr, kMirror},
        {"comparisons", required_argument, nullptr, kComparisons},
        {"labels", required_argument, nullptr, kLabels},
        {"sequence-out", required_argument, nullptr, kSequenceOut},
        {"catalogue", required_argument, nullptr, kCatalogue},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        o.userStarsDir = std::filesystem::path(home) / ".stellarium" / "stars" / "default";
    }
    std::string ra;
    std::string dec;
    bool haveRa = false;
    bool haveDec = false;
    // getopt keeps its place between calls; a caller (a test) may parse twice.
    optind = 0;
    opterr = 0;
    while (true) {
        const int c = getopt_long(argc, argv, ":o:", kLong, nullptr);
        if (c == -1) {
            break;
        }
        switch (c) {
            case kRa:
                ra = optarg;
                haveRa = true;
                break;
            case kDec:
                dec = optarg;
                haveDec = true;
                break;
            case kTitle:
                o.title = optarg;
                break;
            case kField:
                o.fieldArcmin = number(optarg, "--field");
                if (!(*o.fieldArcmin >= 1.0 && *o.fieldArcmin <= 1200.0)) {
                    throw UsageError("--field must be 1 to 1200 arcminutes: " +
                                     std::string(optarg));
                }
                break;
            case kLimit:
                o.limit = number(optarg, "--limit");
                if (!(*o.limit > -2.0 && *o.limit <= 30.0)) {
                    throw UsageError("--limit must be a magnitude up to 30: " +
                                     std::string(optarg));
                }
                break;
            case kEpoch:
                if (std::string_view(optarg) == "2000") {
                    o.epoch = ChartEpoch::j2000;
                } else if (std::string_view(optarg) == "1950") {
                    o.epoch = ChartEpoch::b1950;
                } else {
                    throw UsageError("--epoch is 2000 or 1950: " + std::string(optarg));
                }
                break;
            case kTable:
                o.table = optarg;
                break;
            case kRaColumn:
                o.columns.ra = optarg;
                break;
            case kDecColumn:
                o.columns.dec = optarg;
                break;
            case kMagColumn:
                o.columns.magnitude = optarg;
                break;
            case kIdColumn:
                o.columns.identifier = optarg;
                break;
            case kStars:
                o.starsDir = optarg;
                break;
            case kUserStars:
                o.userStarsDir = optarg;
                break;
            case 'o':
                o.output = optarg;
                break;
            case kForce:
                o.force = true;
                break;
            case kVariables:
                o.variableFiles.emplace_back(optarg);
                break;
            case kList:
                o.listFile = optarg;
                break;
            case kCatalogue:
                o.catalogueDirs.emplace_back(optarg);
                break;
            case kMirror:
                o.mirror = true;
                break;
            case kComparisons: {
                const double n = number(optarg, "--comparisons");
                if (!(n >= 0.0 && n <= 1000.0 && n == std::floor(n))) {
                    throw UsageError("--comparisons must be a whole number, 0 to 1000: " +
                                     std::string(optarg));
                }
                o.comparisons = static_cast<std::size_t>(n);
                break;
            }
            case kLabels:
                if (std::string_view(optarg) == "letters") {
                    o.letterLabels = true;
                } else if (std::string_view(optarg) == "magnitudes") {
                    o.letterLabels = false;
                } else {
                    throw UsageError("--labels is magnitudes or letters: " + std::string(optarg));
                }
                break;
            case kSequenceOut:
                if (*optarg == '\0') {
                    throw UsageError("--sequence-out needs a file name");
                }
                o.sequenceOut = optarg;
                break;
            case kHelp:
                o.help = true;
                return o;
            case kVersion:
                o.version = true;
                return o;
            case ':':
                throw UsageError(std::string(argv[optind - 1]) + " needs a value");
            default:
                throw UsageError(std::string("unknown option ") +
                                 (optind > 0 && optind <= argc ? argv[optind - 1] : "") +
                                 " (try --help)");
        }
    }
    // The name may come as one word ("R And") or several (R And).
    for (int i = optind; i < argc; ++i) {
        if (!o.name.empty()) {
            o.name += ' ';
        }
        o.name += argv[i];
    }
    if (!o.listFile.empty()) {
        if (haveRa || haveDec || !o.name.empty()) {
            throw UsageError("--list takes its targets from the file, not the command line");
        }
        if (!o.output.empty()) {
            throw UsageError("--list names each chart itself; -o does not go with it");
        }
        if (!o.sequenceOut.empty()) {
            throw UsageError("--sequence-out writes one chart's table; it does not go with --list");
        }
        return o;
    }
    if (haveRa != haveDec) {
        throw UsageError("a position needs both --ra and --dec");
    }
    if (haveRa) {
        if (!o.name.empty()) {
            throw UsageError("give a star name or a position, not both");
        }
        const std::optional<double> r = parseRightAscension(ra);
        const std::optional<double> d = parseDeclination(dec);
        if (!r) {
            throw UsageError("--ra is not a right ascension: " + ra);
        }
        if (!d) {
            throw UsageError("--dec is not a declination: " + dec);
        }
        o.hasPosition = true;
        o.raDeg = *r;
        o.decDeg = *d;
    } else if (o.name.empty()) {
        throw UsageError("no star name or position given (try --help)");
    }
    return o;
}

}  // namespace makechart
